#pragma once

#include "ServerCallbacks.h"

#include <string>

/// Chooses the depot server and the account that jobs use. A host can call the members marked DOR_API, from
/// any thread.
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

    /// Tries the DHCP options, the assigned servers, the environment and the configuration, and publishes the
    /// first server that passes. Callers that come together share one check. While another job works against
    /// the depot the current server stays, and the answer is true. `trigger` is for the trace.
    static bool checkServerAvailability(const std::wstring& trigger);

    // The life cycle calls these three, and never two of them at once.

    /// Allows checks again, and has one made after each change of the network.
    static void startThreads();
    /// From now on no server is tested, so that a running check ends soon.
    static void stop();
    /// Returns when the threads have ended, which includes a check that one of them runs.
    static void stopThreads();
};
