#include "servers/AvailabilityCheck.h"

#include "Dhcp.h"
#include "foundation/CheckLog.h"
#include "jobs/ComJobManager.h"
#include "servers/CheckSettings.h"
#include "servers/CurrentServer.h"
#include "servers/ServerSources.h"
#include "servers/SharedCheck.h"
#include "servers/watch/NetworkWatch.h"

namespace
{
std::atomic<bool> stopFlag = false;

NetworkWatch& GetNetworkWatch()
{
    static NetworkWatch watch([] { AvailabilityCheck::checkServerAvailability(L"IP settings changed"); });
    return watch;
}

bool FindServer()
{
    logConfiguration();
    if (checkDhcpOptions())
        return true;

    for (const auto source : {checkAssignedServers, checkEnvironment, checkAgentTemplate})
    {
        if (stopFlag || !source())
            continue;

        // These variables belong to a server that is no longer in use.
        if (CDhcp::OptionsKeyExists())
            CDhcp::UnsetAllDhcpVariables();
        return true;
    }
    return false;
}
} // namespace

bool AvailabilityCheck::checkServerAvailability(const std::wstring& trigger)
{
    if (ComJobManager::getInstance().hasRunningRemoteJob())
    {
        CheckLog.info(L"Checking server availability triggered by '", trigger,
                      L"' will use the credentials of a running remote job: ", describeServer());
        return true;
    }

    static SharedCheck check(FindServer, stopFlag);
    return check.runOrJoin(trigger);
}

bool AvailabilityCheck::isStopping()
{
    return stopFlag;
}

void AvailabilityCheck::startThreads()
{
    stopFlag = false;
    GetAssignedServers().stopFlag_ = false;
    GetNetworkWatch().start();
}

void AvailabilityCheck::stop()
{
    if (stopFlag.exchange(true))
        return;

    GetAssignedServers().StopCheckingAvailability();
    CheckLog.info(L"Stop checking server availability!");
}

void AvailabilityCheck::stopThreads()
{
    GetNetworkWatch().stop();
}
