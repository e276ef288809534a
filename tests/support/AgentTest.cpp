#include "support/AgentTest.h"

#include <stdexcept>

AgentTest::AgentTest()
{
    config.protocols = {ShareEntryFor(depot)};
    for (const auto& [key, folder] : EntryFor(L"", L"").parameters)
        depot.makeFolder(folder);
}

void AgentTest::TearDown()
{
    if (dll.module())
        dll.DeinitDorComDll();
    EXPECT_THAT(trace.linesWith(DepotPassword), testing::IsEmpty());
}

std::wstring AgentTest::writeConfig() const
{
    return local.write(L"config/transport.xml", config.toXml());
}

void AgentTest::start()
{
    requireSuccess(dll.InitDorComDll(writeConfig().c_str(), Notifications::record, TraceRecorder::record));
}

void AgentTest::reload()
{
    requireSuccess(dll.ReloadConfigData(writeConfig().c_str()));
}

void AgentTest::startWith(std::vector<ProtocolEntry> protocols)
{
    config.protocols = {ShareEntryFor(depot)};
    start();
    config.protocols = std::move(protocols);
    reload();
    trace.clear();
}

PackageJobRequest AgentTest::packageRequest(const wchar_t* name)
{
    return {.jobId = NewGuid(),
            .priority = 2,
            .packagePath = name,
            .packageName = name,
            .packageVersion = L"1.0",
            .packageRevision = L"7"};
}

GUID AgentTest::startPackage(const wchar_t* name)
{
    const PackageJobRequest request = packageRequest(name);
    requireSuccess(dll.GetPackage(&request));
    return request.jobId;
}

JobStatusInfo AgentTest::finish(const GUID& jobId)
{
    const JobStatusInfo status = notifications.waitForEnd(jobId);
    // This call waits for the lock under which the job was notified, and is registered and deleted.
    EXPECT_EQ(dll.IsJobExist(&jobId), 0);
    return status;
}

int32_t AgentTest::getDds()
{
    wchar_t path[MAX_PATH];
    return dll.GetDDS_syn(path, MAX_PATH);
}

JobStatusInfo AgentTest::statusOf(const GUID& jobId)
{
    JobStatusInfo status{};
    dll.GetJobStatus(&jobId, &status);
    return status;
}

void AgentTest::requireSuccess(int32_t result)
{
    if (result != 1)
        throw std::runtime_error("The library answered " + std::to_string(result));
}
