#pragma once

#include <windows.h>

#include <wininet.h>

#include <optional>
#include <string>

/// The one WinINet session of the process. It is opened on first use and never closed. Null when it cannot be
/// opened; the next call tries again.
HINTERNET getInternetSession();

/// The text of the thread's last error, or what the server said when WinINet refers to that.
std::wstring getInternetErrorText();
/// What the server said last in a WinINet call of this thread; empty when it has said nothing.
std::wstring getLastServerResponse();

/// The HTTP status of a request that has its answer. None, with the thread's last error set, without one.
std::optional<DWORD> QueryHttpStatus(HINTERNET request);
