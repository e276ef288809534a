#pragma once

#include <windows.h>

#include <string>

// The two sides of an access check, written out for whoever has to explain its answer.

/// The user, shown as `account`, and every group that has a name.
void TraceToken(HANDLE token, const std::wstring& account);

/// Each entry of the access list. A trustee without a name is shown by its SID.
void TraceSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor);
