#include "smb/ComSMBSessionManager.h"

#include "foundation/Tracer.h"
#include "foundation/text/Text.h"
#include "smb/AddConnection.h"

#include <winnetwk.h>

namespace
{
constexpr Tracer Log{L"SMB Session Manager"};

constexpr DWORD SchedulePeriodMilliseconds = 60'000;

enum class Force
{
    No,
    Yes,
};

bool createConnection(const std::wstring& unc, const std::wstring& user, const std::wstring& password,
                      DWORD& error)
{
    Log.info(L"Transport Smb Remote connecting");
    Log.info(L"Connection to ", unc, L" with user ", user, L" establishing.");
    error = AddConnection(unc, L"", user, password);
    switch (error)
    {
    case NO_ERROR:
        Log.info(L"Connection to ", unc, L" with user ", user, L" established.");
        return true;
    case ERROR_DEVICE_ALREADY_REMEMBERED:
        Log.info(L"Connection to ", unc, L" with user ", user, L" alwyas exists.");
        return true;
    case ERROR_SESSION_CREDENTIAL_CONFLICT:
        return Log.fail(L"Connection to ", unc, L" already established using a different credentials set");
    default:
        return Log.fail(L"Error creating connection to ", unc, L" with user ", user, L". Errornr. : ", error,
                        L". ", GetErrorText(error));
    }
}

/// True when the connection is gone.
bool disconnectDevice(const std::wstring& unc, Force force)
{
    Log.info(L"ComSMBSessionManager::disconnectDevice Connection to ", unc,
             force == Force::Yes ? L" terminating with force." : L" terminating.");
    switch (const DWORD error = WNetCancelConnection2W(unc.c_str(), 0, force == Force::Yes))
    {
    case NO_ERROR:
        Log.info(L"Closing connection to ", unc, L" successful.");
        return true;
    case ERROR_NOT_CONNECTED:
        Log.warning(L"Error closing connection to ", unc, L". Connection didn't exist.");
        return true;
    case ERROR_OPEN_FILES:
        Log.info(GetErrorText(error), L" . The connecion will be closed later");
        return false;
    default:
        return Log.fail(L"Error closing connection to ", unc, L". Errornumber: ", GetErrorText(error));
    }
}
} // namespace

ComSMBSessionManager& ComSMBSessionManager::getInstance()
{
    static ComSMBSessionManager instance;
    return instance;
}

bool ComSMBSessionManager::connect(const std::wstring& unc, const std::wstring& user,
                                   const std::wstring& password, int32_t cacheTime, DWORD& error)
{
    startScheduleThread();

    const ScopedCriticalSection lock(lock_);
    if (cacheTime != 0 && cacheTime != cacheTime_)
    {
        Log.info(L"Setting ConnectionCacheTime to ", cacheTime);
        cacheTime_ = cacheTime;
    }

    // Also for a cached path: the account may be another, or the server may have dropped the session.
    Log.info(L"Try to connect to ", unc);
    if (!createConnection(unc, user, password, error))
        return false;

    const auto [entry, isNew] = connections_.try_emplace(unc);
    Connection& connection = entry->second;
    ++connection.count;
    connection.expiry.reset();
    if (isNew)
    {
        Log.info(L"New connection to ", unc);
        return true;
    }

    Log.info(L"Connection to ", unc, L" already exist");
    Log.info(L"Count of connections to ", unc, L" is incremented to ", connection.count, L".");
    return true;
}

void ComSMBSessionManager::disconnect(const std::wstring& unc)
{
    const ScopedCriticalSection lock(lock_);
    const auto entry = connections_.find(unc);
    if (entry == connections_.end())
        return;

    Connection& connection = entry->second;
    --connection.count;
    Log.info(L"Count of connections to ", unc, L" is decremented to ", connection.count, L".");
    if (connection.count != 0)
        return;

    connection.expiry = UnixNow() + cacheTime_;
    Log.info(L"Connection to ", unc, L" should be open at least ", cacheTime_, L"s until ",
             UnixTimeText(*connection.expiry));
}

void ComSMBSessionManager::setKeepSessionsOpen(bool keep)
{
    const ScopedCriticalSection lock(lock_);
    keepOpen_ = keep;
}

void ComSMBSessionManager::closeAllConnections()
{
    const ScopedCriticalSection lock(lock_);
    for (const auto& [unc, connection] : connections_)
    {
        if (keepOpen_)
            Log.info(L"Keep sessions open parameter is set, keep open sessions alive");
        else
            disconnectDevice(unc, Force::No);
    }
    connections_.clear();
}

void ComSMBSessionManager::stopScheduleThread()
{
    const ScopedCriticalSection lock(scheduleLock_);
    schedule_.stop();
}

void ComSMBSessionManager::startScheduleThread()
{
    const ScopedCriticalSection lock(scheduleLock_);
    if (schedule_.isStarted())
        return;

    // Jobs work without the thread, and the next one tries again.
    Log.info(L"Starting ConnScheduleThread");
    std::ignore = schedule_.startPeriodic(SchedulePeriodMilliseconds, [this] { checkExpiredConnections(); });
}

void ComSMBSessionManager::checkExpiredConnections()
{
    if (keepOpen_)
    {
        Log.info(L"keep session open is on, no connection will be checked for expiration");
        return;
    }

    // Force could cut off a job that works on another folder of the same share.
    const ScopedCriticalSection lock(lock_);
    if (!closeExpiredConnections())
        forceExpiredConnections();
}

bool ComSMBSessionManager::closeExpiredConnections()
{
    bool anyInUse = false;
    std::erase_if(connections_, [&](const auto& entry) {
        const auto& [unc, connection] = entry;
        Log.info(L"Count of connections to ", unc, L" is ", connection.count, L".");
        if (connection.count > 0 && !std::exchange(anyInUse, true))
            Log.info(L"One or more connections exist.");
        if (connection.count != 0 || !connection.hasExpired())
            return false;

        Log.info(L"disconnecting from ", unc, L" because of cache time expiration.");
        return disconnectDevice(unc, Force::No);
    });
    return anyInUse;
}

void ComSMBSessionManager::forceExpiredConnections()
{
    std::erase_if(connections_, [](const auto& entry) {
        const auto& [unc, connection] = entry;
        if (!connection.hasExpired())
            return false;

        Log.info(L"disconnecting from ", unc, L" with force because of cache time expiration.");
        disconnectDevice(unc, Force::Yes);
        return true;
    });
}
