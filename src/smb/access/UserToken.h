#pragma once

#include "foundation/system/Handle.h"

#include <string>

/// An impersonation token of a user who is logged on, taken from the user's shell. Its broad groups can only
/// deny: the built-in ones, Authenticated Users, Interactive and This Organization. None when it cannot be
/// had.
UniqueHandle GetUserToken(const std::wstring& account);
