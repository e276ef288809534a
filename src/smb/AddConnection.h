#pragma once

#include <windows.h>

#include <string>

/// Connects a share, without remembering it in the user's profile, and answers the system's result.
/// An empty drive makes a connection without a letter. An empty user or password stands for the process's
/// own.
DWORD AddConnection(std::wstring share, std::wstring drive, const std::wstring& user,
                    const std::wstring& password);
