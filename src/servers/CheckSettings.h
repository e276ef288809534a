#pragma once

#include <string>

/// "SMB", "HTTP" or "HTTPS": the first configured protocol that can check a server. Empty without one.
std::wstring getActiveProtocol();

/// Traces the settings that a check goes by.
void logConfiguration();
