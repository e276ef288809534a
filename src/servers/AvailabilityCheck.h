#pragma once

#include <string>

/// The part of the server availability check that only the library calls: the check itself and its life
/// cycle.
class AvailabilityCheck
{
public:
    AvailabilityCheck() = delete;

    /// Tries the DHCP options, the assigned servers, the environment and the configuration, and publishes the
    /// first server that passes. Callers that come together share one check. While another job works against
    /// the depot the current server stays, and the answer is true. `trigger` is for the trace.
    static bool checkServerAvailability(const std::wstring& trigger);

    /// True from stop() until startThreads(): no server is tested then.
    static bool isStopping();

    // The life cycle calls these three, and never two of them at once.

    /// Allows checks again, and has one made after each change of the network.
    static void startThreads();
    /// From now on no server is tested, so that a running check ends soon.
    static void stop();
    /// Returns when the threads have ended, which includes a check that one of them runs.
    static void stopThreads();
};
