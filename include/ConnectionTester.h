#pragma once

#include "ServerCallbacks.h"

#include <string>

/// The library chooses the depot server and the account that jobs use. With these members, a host can test a
/// server and read the options that the choice goes by, from any thread.
class ConnectionTester
{
public:
    enum class tOptionLevel : int32_t
    {
        Dhcp,          ///< The options that the last check received.
        Environment,   ///< The machine variable, with the account of the current server.
        Configuration, ///< The CommonParameters.
    };

    ConnectionTester() = delete;

    /// Runs a server-check job and waits for it. The current server stays as it is.
    DOR_API static DorAgentComError isServerAvailable(const std::wstring& server, const std::wstring& user,
                                                      const std::wstring& password, bool useToken);

    /// Looks up "DorvaneServer", "DorUser" or "DorPW", in any letter case. A DHCP option and the machine
    /// variable answer whether they exist; all else answers whether `value` holds a text afterwards.
    DOR_API static bool getOption(tOptionLevel level, const std::wstring& name, std::wstring& value);
};
