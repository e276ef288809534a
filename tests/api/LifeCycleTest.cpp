#include "support/AgentTest.h"

#include <tlhelp32.h>

#include <mutex>

namespace
{
using testing::ElementsAre;
using testing::IsEmpty;

/// Follows every thread that the library makes.
class LifeCycle : public AgentTest
{
protected:
    size_t threadsMade()
    {
        const std::lock_guard lock(mutex_);
        return threads_.size();
    }

    size_t threadsAlive()
    {
        const std::lock_guard lock(mutex_);
        return std::ranges::count_if(threads_,
                                     [](auto& each) { return WaitForSingleObject(each.get(), 0) != 0; });
    }

private:
    std::mutex mutex_;
    std::vector<UniqueHandle> threads_;
    const ImportReplacement follow_ = REPLACE_IMPORT(CreateThread, [this](auto real, auto... arguments) {
        const HANDLE thread = real(arguments...);
        const std::lock_guard lock(mutex_);
        DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), threads_.emplace_back().put(),
                        SYNCHRONIZE, FALSE, 0);
        return thread;
    });
};

size_t ThreadsOfThisProcess()
{
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 thread{sizeof thread};
    size_t count = 0;
    for (BOOL found = Thread32First(snapshot.get(), &thread); found;
         found = Thread32Next(snapshot.get(), &thread))
        count += thread.th32OwnerProcessID == GetCurrentProcessId();
    return count;
}

TEST_F(LifeCycle, LoadingStartsNoThreadAndTouchesNothing)
{
    EXPECT_EQ(ThreadsOfThisProcess(), 1u);
    EXPECT_THAT(local.tree(), IsEmpty());
    EXPECT_THAT((Scratch() / L"temp").tree(), IsEmpty());
}

TEST_F(LifeCycle, RepeatsFromLoadToUnloadWithJobsRunningQueuedAndSuspended)
{
    depot.write({{L"dds/site.dds", "dds"}, {L"additional/big", Bytes(9'000'000)}});
    depot.write(L"packages/a/big", Bytes(9'000'000));
    config.settings[L"MaxRunningJobs"] = L"1";
    const auto slowDisk = REPLACE_IMPORT(WriteFile, [](auto real, auto... arguments) {
        Sleep(200);
        return real(arguments...);
    });

    for (int round = 0; round < 3; ++round)
    {
        start();
        EXPECT_EQ(dll.ListenPipe(nullptr), 1);
        EXPECT_EQ(getDds(), 1);
        const GUID running = startPackage(L"a");
        const GUID queued = startPackage(L"b");
        const GUID suspended = startJob(dll.GetAdditionalFile, L"big");
        ASSERT_TRUE(Eventually([&] { return statusOf(running).bytesDone && statusOf(suspended).bytesDone; }));
        ASSERT_EQ(dll.SuspendJob(&suspended), 1);

        EXPECT_EQ(dll.DeinitDorComDll(), 1);
        EXPECT_EQ(threadsAlive(), 0u);
        EXPECT_THAT(network.sessions(), IsEmpty());
        EXPECT_THAT(notifications.statesOf(running), ElementsAre(DOR_JOB_RUNNING, DOR_JOB_CANCELLED));
        EXPECT_THAT(notifications.statesOf(suspended), ElementsAre(DOR_JOB_RUNNING, DOR_JOB_CANCELLED));
        EXPECT_THAT(notifications.statesOf(queued), IsEmpty());

        trace.clear();
        dll.unload();
        EXPECT_EQ(GetModuleHandleW(L"DorAgentComDll.dll"), nullptr);
        EXPECT_THAT(trace.lines(), IsEmpty());
        dll.load();
    }
    EXPECT_GT(threadsMade(), 9u);
}

TEST_F(LifeCycle, InitialisesOnceAndAgainAfterAShutdown)
{
    depot.write(L"dds/site.dds", "dds");
    start();
    EXPECT_EQ(dll.InitDorComDll(nullptr, nullptr, TraceRecorder::record), 0);
    EXPECT_TRUE(trace.has(L"WARNING  Transport library has already been initialized"));
    EXPECT_EQ(runJob(dll.GetDDS).state, DOR_JOB_SUCCEEDED);

    EXPECT_EQ(dll.DeinitDorComDll(), 1);
    EXPECT_EQ(dll.DeinitDorComDll(), 0);

    trace.clear();
    ASSERT_EQ(dll.InitDorComDll(nullptr, nullptr, TraceRecorder::record), 1);
    EXPECT_EQ(getDds(), 1);
    EXPECT_TRUE(trace.hasInOrder({L"triggered by 'Initialization of DorAgentComDll'", L"> is available",
                                  L" done. State 2 UserData 0", L" done. State 7 UserData 0"}));
}

TEST_F(LifeCycle, InitSynWorksWithoutCallbacks)
{
    depot.write(L"dds/site.dds", "dds");
    dll.Init_syn(writeConfig().c_str());
    EXPECT_EQ(getDds(), 1);
}

TEST_F(LifeCycle, AFailedInitialisationLeavesNoThreadAndCanBeRepeated)
{
    EXPECT_EQ(dll.InitDorComDll(local.write(L"broken.xml", "<Agent").c_str(), nullptr, nullptr), 0);

    config.common[L"LocalDirPackage"] = L"Q:\\nowhere";
    EXPECT_EQ(dll.InitDorComDll(writeConfig().c_str(), nullptr, TraceRecorder::record), 0);
    EXPECT_TRUE(trace.has(L"ERROR Cache manager Directory Q:\\nowhere does not exist"));
    EXPECT_GT(threadsMade(), 0u);
    EXPECT_EQ(threadsAlive(), 0u);

    config = Configuration(local);
    start();
}

TEST_F(LifeCycle, AFetchedConfigurationTakesEffectAtTheReload)
{
    depot.write({{L"dds/site.dds", "first"}, {L"dds/next.dds", "second"}});
    start();
    config.common[L"DDSFileName"] = L"next.dds";
    config.common[L"LocalDirDDS"] = local.path(L"moved");
    depot.write(L"dds/site.xml", config.toXml(), SomeTime + 60);

    wchar_t path[MAX_PATH];
    ASSERT_EQ(dll.GetConfig_syn(L"site", path, MAX_PATH), 1);
    EXPECT_EQ(path, local.path(L"config/transport.xml"));
    EXPECT_EQ(dll.ReloadConfigData(local.write(L"broken.xml", "<Agent").c_str()), 0);
    EXPECT_EQ(getDds(), 1);
    EXPECT_EQ(local.read(L"dds/site.dds"), "first");

    ASSERT_EQ(dll.ReloadConfigData(path), 1);
    EXPECT_TRUE(local.exists(L"moved"));
    EXPECT_EQ(getDds(), 1);
    EXPECT_EQ(local.read(L"moved/next.dds"), "second");
}

TEST_F(LifeCycle, AModeSelectsItsSectionAlsoBeforeInitialisation)
{
    depot.write(L"dds/site.dds", "dds");
    config.section = L"Transport_Setup";
    EXPECT_EQ(dll.SetConfigMode(L"Setup"), 0);
    start();
    EXPECT_EQ(getDds(), 1);

    config.section = L"Transport";
    config.common[L"LocalDirDDS"] = local.path(L"plain");
    writeConfig();
    EXPECT_EQ(dll.SetConfigMode(nullptr), 1);
    EXPECT_TRUE(trace.has(L"START Checking server availability triggered by 'Setting config mode'"));
    EXPECT_EQ(getDds(), 1);
    EXPECT_EQ(local.read(L"plain/site.dds"), "dds");
}

TEST_F(LifeCycle, TellsTheHostOfAChangedVariableUntilItUnregisters)
{
    static std::vector<int32_t> changes;
    dll.RegisterNotification([](int32_t type) { changes.push_back(type); });
    start();
    EXPECT_THAT(changes, ElementsAre(1));

    dll.UnregisterNotification();
    registry.setString(MachineEnvironmentKey, L"DorvaneServer", L"");
    EXPECT_EQ(dll.TriggerPolling(nullptr), 1);
    EXPECT_EQ(registry.getString(MachineEnvironmentKey, L"DorvaneServer"), L"127.0.0.1");
    EXPECT_THAT(changes, ElementsAre(1));
}
} // namespace
