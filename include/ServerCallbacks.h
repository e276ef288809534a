#pragma once

#include "DorAgentComDll.h"

#include <string>

/// The outcome of testing one server with one account.
enum class DorAgentComError : int32_t
{
    Available = 1,
    Stopping = 0, ///< No test was made.
    Unreachable = DOR_ERROR_UNREACHABLE,
    NoToken = DOR_ERROR_NO_TOKEN,
    AccessDenied = DOR_ERROR_ACCESS_DENIED,
    NameNotFound = DOR_ERROR_NAME_NOT_FOUND,
    Other = -8,
};

/// Both get the password as its source holds it, which may be a protected string.
using ServerTestCallback = DorAgentComError (*)(const std::wstring& server, const std::wstring& user,
                                                const std::wstring& password, bool useToken);
using ServerFoundCallback = void (*)(const std::wstring& server, const std::wstring& user,
                                     const std::wstring& password);
