#pragma once

#include <string>

/// Publishes a tested server and its account: for the jobs, as a machine variable and in the registry.
void setServer(const std::wstring& server, const std::wstring& user, const std::wstring& password);

/// The current server and its account, for the trace.
std::wstring describeServer();
