#include "api/Export.h"

#include "api/channels/ComNamedPipeListener.h"
#include "api/channels/ComUdpListener.h"
#include "foundation/config/TransportXmlParser.h"
#include "foundation/text/Text.h"
#include "jobs/ComJobManager.h"
#include "jobs/cache/ComCacheManager.h"
#include "jobs/cache/Localizer.h"
#include "servers/AvailabilityCheck.h"
#include "smb/ComSMBSessionManager.h"

namespace
{
bool StartServices(JobNotifyCallback notify)
{
    AvailabilityCheck::startThreads();
    AvailabilityCheck::checkServerAvailability(L"Initialization of DorAgentComDll");
    if (!Localizer::Instance().Init())
        return false;

    ComJobManager::getInstance().init(notify);
    return ComCacheManager::getInstance().start();
}

/// Ends every thread of the library, whichever were started. A step that throws does not keep the later ones
/// from running, because the host unloads the DLL next.
void StopServices()
{
    ApiLog.guard([] { ComJobManager::getInstance().shutdown(); });
    ApiLog.guard(AvailabilityCheck::stopThreads);
    ApiLog.guard([] { ComCacheManager::getInstance().stop(); });
    ApiLog.guard([] { ComSMBSessionManager::getInstance().closeAllConnections(); });
    ApiLog.guard([] { ComSMBSessionManager::getInstance().stopScheduleThread(); });
    ApiLog.guard([] { ComUdpListener::getInstance().stop(); });
    ApiLog.guard([] { ComNamedPipeListener::getInstance().stopListening(); });
}

bool ApplyConfiguration()
{
    const bool prepared = Localizer::Instance().Init();
    ComJobManager::getInstance().reloadMaxRunningJobs();
    ComCacheManager::getInstance().loadSettings();
    return prepared;
}
} // namespace

int32_t InitDorComDll(const wchar_t* configPath, JobNotifyCallback notify, TraceCallback trace)
{
    ComTrace::getInstance().setCallback(trace);
    TraceEntry(L"InitDorComDll");
    if (IsInitialized())
    {
        ApiLog.warning(L"Transport library has already been initialized");
        return 0;
    }
    const auto parse = [&] {
        TransportXmlParser& parser = GetTransportXmlParser();
        return configPath ? parser.Load(configPath) : parser.IsLoaded();
    };
    if (!Guarded(parse))
        return 0;

    // The host does not shut down what it could not initialise.
    const bool started = Guarded([&] { return StartServices(notify); });
    if (!started)
        StopServices();

    SetInitialized(started);
    return started;
}

void Init_syn(const wchar_t* configPath)
{
    TraceEntry(L"Init_syn");
    if (InitDorComDll(configPath, defaultJobCallback, nullptr))
        ApiLog.info(L"Job Manager initialized in mode sync");
    else
        ApiLog.error(L"Job Manager not initialized in mode sync");
}

int32_t DeinitDorComDll()
{
    return RunExport(L"DeinitDorComDll", EntryLine::AfterCheck, [] {
        SetInitialized(false);
        ApiLog.guard(AvailabilityCheck::stop);
        StopServices();
        ComTrace::getInstance().setCallback(nullptr);
        return true;
    });
}

int32_t ReloadConfigData(const wchar_t* configPath)
{
    return RunExport(L"ReloadConfigData", EntryLine::BeforeCheck, [&] {
        // A missing path is a plain refusal, with no line of its own.
        return configPath && GetTransportXmlParser().Load(configPath) && ApplyConfiguration();
    });
}

int32_t SetConfigMode(const wchar_t* mode)
{
    TraceEntry(L"SetConfigMode");
    return Guarded([&] {
        if (!GetTransportXmlParser().SetConfigMode(mode) || !CheckInitialized())
            return false;

        AvailabilityCheck::checkServerAvailability(L"Setting config mode");
        return ApplyConfiguration();
    });
}

int32_t TriggerPolling(const wchar_t* reason)
{
    TraceEntry(L"TriggerPolling");
    return Guarded([&] { return AvailabilityCheck::checkServerAvailability(OrEmpty(reason)); });
}
