#include "jobs/EngineTest.h"

#include "jobs/cache/ComCacheManager.h"

#include <mutex>

namespace
{
EngineTest* script = nullptr;
std::mutex callsMutex;
std::vector<std::wstring> calls;

void Note(const wchar_t* call, Protocol protocol)
{
    const std::lock_guard lock(callsMutex);
    calls.push_back(Concat(call, L' ', ProtocolName(protocol)));
}
} // namespace

std::unique_ptr<ComJob> CreateTransport(Protocol protocol, const JobContext& context)
{
    script->onCreate();
    return HasTransport(protocol) ? std::make_unique<ScriptedTransport>(protocol, context) : nullptr;
}

bool ScriptedTransport::run()
{
    Note(description.jobType == JobType::BandwidthMeasurement ? L"measure" : L"run", protocol);
    return script->onRun(*this);
}

bool ScriptedTransport::listFiles(FileList& list)
{
    Note(L"list", protocol);
    return script->onList(*this, list);
}

bool ScriptedTransport::cancel()
{
    Note(L"cancel", protocol);
    return true;
}

EngineTest::EngineTest()
{
    script = this;
    useProtocols({L"SMB"});
    configure([this](TransportSettings& settings) {
        settings.localDirPackage = cache.path();
        settings.localDirDDS = scratch.path(L"dds");
        settings.ddsFileName = L"site.dds";
        settings.currentServername = L"depot";
    });
    manager.init(Notifications::record);
}

EngineTest::~EngineTest()
{
    script = nullptr;
}

void EngineTest::TearDown()
{
    manager.shutdown();
    ComCacheManager::getInstance().stop();
}

void EngineTest::configure(const std::function<void(TransportSettings&)>& change)
{
    TransportConfig::Instance().Update(change);
}

void EngineTest::useProtocols(const std::vector<std::wstring>& types)
{
    configure([&](TransportSettings& settings) {
        settings.protocols.clear();
        for (const std::wstring& type : types)
        {
            ProtoConfig& entry = settings.protocols.emplace_back();
            entry.SetType(type);
            entry.AppendParameter(L"Entry", std::to_wstring(settings.protocols.size()));
        }
    });
}

void EngineTest::limitJobs(int32_t maxRunningJobs, int32_t minBandwidth)
{
    TransportConfig::Instance().SetLimits(minBandwidth, maxRunningJobs);
    manager.reloadMaxRunningJobs();
}

PackageJobRequest EngineTest::packageRequest(const wchar_t* path, int32_t priority)
{
    return {.jobId = NewGuid(),
            .priority = priority,
            .packagePath = path,
            .packageName = path,
            .packageVersion = L"1.0",
            .packageRevision = L"7"};
}

JobPtr EngineTest::packageJob(const wchar_t* path, int32_t priority)
{
    return ComJobFactory::createPackageJob(packageRequest(path, priority));
}

JobPtr EngineTest::ddsJob()
{
    return ComJobFactory::createConfigJob(NewGuid(), ConfigFileType::Dds, L"", L"");
}

GUID EngineTest::add(JobPtr job)
{
    const GUID id = job->jobId;
    EXPECT_TRUE(manager.addJob(std::move(job)));
    return id;
}

int32_t EngineTest::stateOf(const GUID& id) const
{
    JobStatusInfo status{.state = -1};
    manager.getJobStatus(id, status);
    return status.state;
}

std::vector<std::wstring> EngineTest::takeCalls()
{
    const std::lock_guard lock(callsMutex);
    return std::exchange(calls, {});
}
