#pragma once

#include <windows.h>

#include <string>

/// The NetBIOS name; empty when the system gives none.
std::wstring GetLocalComputerName();

/// The domain or workgroup of this computer; empty when the system gives none.
std::wstring GetJoinDomainName(bool* isDomain = nullptr);

bool IsProcessRunning(DWORD processId);

/// Appends a folder to the process's PATH, unless its text occurs there already.
void AddToProcessPath(const std::wstring& directory);
