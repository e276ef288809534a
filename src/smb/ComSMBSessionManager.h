#pragma once

#include "foundation/system/CriticalSection.h"
#include "foundation/system/StoppableThread.h"
#include "foundation/time/UnixTime.h"

#include <atomic>
#include <map>
#include <optional>
#include <string>

/// The connections to shares that the jobs of this process use. One that nobody uses stays open for the cache
/// time, so that the next job finds it. Any thread may call; a slow server holds up all callers.
class ComSMBSessionManager
{
public:
    static ComSMBSessionManager& getInstance();

    /// Connects a UNC path and counts one use of it. `error` receives the system's result in any case.
    /// A `cacheTime` other than 0 becomes the cache time of all connections, in seconds.
    bool connect(const std::wstring& unc, const std::wstring& user, const std::wstring& password,
                 int32_t cacheTime, DWORD& error);
    /// Ends one use. Paths compare exactly, and an unknown one is ignored.
    void disconnect(const std::wstring& unc);

    /// While this is on, no connection is closed, not even by closeAllConnections().
    void setKeepSessionsOpen(bool keep);

    /// Closes and forgets every connection.
    void closeAllConnections();
    /// Waits for the thread that closes expired connections. The next connect() starts it again.
    void stopScheduleThread();

private:
    struct Connection
    {
        int32_t count = 0;
        /// None while the connection is in use.
        std::optional<UnixTime> expiry;

        bool hasExpired() const { return expiry && *expiry < UnixNow(); }
    };

    ComSMBSessionManager() = default;
    /// Runs at unload, under the loader lock, so it makes no network call: DeinitDorComDll has closed the
    /// connections, and those of a host that ends without it are left to the system.
    ~ComSMBSessionManager() = default;

    void startScheduleThread();
    void checkExpiredConnections();
    /// True when any connection is in use.
    bool closeExpiredConnections();
    void forceExpiredConnections();

    CriticalSection lock_;
    std::map<std::wstring, Connection> connections_;
    int64_t cacheTime_ = 60;
    std::atomic<bool> keepOpen_ = false;

    /// A lock of its own, because the thread needs the other one while it is waited for.
    CriticalSection scheduleLock_;
    StoppableThread schedule_;
};
