#include "jobs/EngineTest.h"

#include "jobs/cache/ComCacheManager.h"

#include <future>
#include <thread>

namespace
{
using namespace ComJobFactory;
using testing::ElementsAre;
using testing::IsEmpty;

class JobManager : public EngineTest
{
protected:
    void runUntilCancelled()
    {
        onRun = [](ScriptedTransport& transport) { return transport.runUntilCancelled(); };
    }

    std::vector<GUID> startOrder() const
    {
        std::vector<GUID> ids;
        for (const Notification& each : notifications.all())
        {
            if (each.status.state == DOR_JOB_RUNNING)
                ids.push_back(each.jobId);
        }
        return ids;
    }

    const Gate gate;
};

TEST_F(JobManager, NotifiesStartAndEndAndCataloguesOnlyAPackageThatArrived)
{
    onRun = [](ScriptedTransport& transport) {
        transport.monitor.filesTotal = UINT32_MAX;
        transport.monitor.setResultPath(std::wstring(260, L'x'));
        transport.monitor.setMessage(std::wstring(259, L'x'));
        return transport.description.getPackageName() == L"good";
    };
    JobPtr job = packageJob(L"good");
    job->userData = 42;
    const GUID good = add(std::move(job));
    const JobStatusInfo end = notifications.waitForEnd(good);
    EXPECT_EQ(notifications.waitForEnd(add(packageJob(L"bad"))).state, DOR_JOB_FAILED);
    EXPECT_FALSE(manager.hasRunningJob());

    const Notification start = notifications.all().front();
    EXPECT_THAT(notifications.statesOf(good), ElementsAre(DOR_JOB_RUNNING, DOR_JOB_SUCCEEDED));
    EXPECT_EQ(start.userData, 42);
    EXPECT_STREQ(start.status.depotServer, L"depot");
    EXPECT_STREQ(start.status.protocol, L"Protocol not set");
    EXPECT_EQ(end.filesTotal, UINT32_MAX);
    EXPECT_STREQ(end.resultPath, L"");
    EXPECT_EQ(end.message, std::wstring(259, L'x'));

    const std::vector<CacheItem> items = ComCacheManager::getInstance().listItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, good);
    EXPECT_EQ(Concat(items[0].name, items[0].version, items[0].revision, items[0].path), L"good1.07good");
}

TEST_F(JobManager, StartsQueuedDownloadsBySmallestPriority)
{
    limitJobs(1);
    onRun = [this](auto&) { return gate.pass(), true; };
    const GUID first = add(packageJob(L"first"));
    const GUID late = add(packageJob(L"late", 3));
    const GUID early = add(packageJob(L"early", 1));
    const GUID promoted = add(packageJob(L"promoted", 9));
    const GUID dropped = add(packageJob(L"dropped", 0));

    EXPECT_EQ(stateOf(late), DOR_JOB_QUEUED);
    EXPECT_FALSE(manager.suspendJob(late));
    EXPECT_FALSE(manager.setJobPriority(promoted, 2));
    EXPECT_EQ(manager.getJobPriority(promoted), 2);
    EXPECT_TRUE(manager.cancelJob(dropped));
    gate.open();

    notifications.waitForEnd(late);
    EXPECT_THAT(startOrder(), ElementsAre(first, early, promoted, late));
    EXPECT_TRUE(trace.has(
        Concat(L"max count of running jobs 1 current count of running jobs 1 job ", late, L" is queueed")));
}

TEST_F(JobManager, CountsDownloadsForANewJobButAllJobsForAQueuedOne)
{
    limitJobs(1);
    runUntilCancelled();
    const GUID dds = add(ddsJob());
    const GUID first = add(packageJob(L"first"));
    const GUID second = add(packageJob(L"second"));
    EXPECT_EQ(stateOf(first), DOR_JOB_RUNNING);

    manager.cancelJob(first);
    notifications.waitForEnd(first);
    EXPECT_EQ(stateOf(second), DOR_JOB_QUEUED);

    manager.cancelJob(dds);
    notifications.waitForEnd(dds);
    EXPECT_EQ(stateOf(second), DOR_JOB_RUNNING);
}

TEST_F(JobManager, TakesALimitOfZeroForNone)
{
    limitJobs(0);
    runUntilCancelled();
    for (const wchar_t* name : {L"a", L"b", L"c"})
        EXPECT_EQ(stateOf(add(packageJob(name))), DOR_JOB_RUNNING);
}

TEST_F(JobManager, HandsASynchronousCallerTheTextCutToItsBuffer)
{
    const uint32_t handle = manager.fileHandles().openFileHandle(L"file", 60)->internId;
    onRun = [](ScriptedTransport& transport) { return transport.description.data = "abcdef", true; };
    for (const auto& [size, expected] : {std::pair{1, L"#####"}, {2, L"\0####"}, {5, L"abc\0#"}})
    {
        std::wstring text(5, L'#');
        EXPECT_TRUE(RunSynchronously(createReadRemoteFileJob(NewGuid(), handle),
                                     std::span(text.data(), static_cast<size_t>(size)))
                        .succeeded);
        EXPECT_EQ(text, std::wstring(expected, 5)) << size;
    }
}

TEST_F(JobManager, RefusesAnIdInUse)
{
    limitJobs(1);
    runUntilCancelled();
    const GUID running = add(packageJob(L"running"));
    const GUID queued = add(packageJob(L"queued"));

    EXPECT_FALSE(manager.addJob(createGetInvConfigJob(running)));
    EXPECT_FALSE(manager.addJob(createGetInvConfigJob(queued)));
    EXPECT_TRUE(trace.hasInOrder({Concat(L"WARNING Job Manager Job ", running, L" exist"),
                                  Concat(L"INFO Job Manager Job ", queued, L" is queued")}));
}

TEST_F(JobManager, RefusesTheSameTaskButNoOther)
{
    runUntilCancelled();
    const wchar_t* const names[] = {L"a", L"b"};
    FileExistStruct existLists[2]{};
    GetFilesPermStruct permissionLists[2]{};
    const uint32_t handles[] = {manager.fileHandles().openFileHandle(L"a", 60)->internId,
                                manager.fileHandles().openFileHandle(L"b", 60)->internId};
    const std::function<JobPtr(int)> makers[] = {
        [&](int which) { return packageJob(names[which]); },
        [&](int which) { return createGetAddFileJob(NewGuid(), names[which]); },
        [&](int which) { return createFilePermJob(NewGuid(), L"", names[which], L"user", L"", 0); },
        [&](int which) { return createFileArrayExistsJob(NewGuid(), &existLists[which]); },
        [&](int which) { return createCheckPermArrayJob(NewGuid(), &permissionLists[which]); },
        [&](int which) { return createCheckServerJob(NewGuid(), names[which], L"user", L"", false); },
        [&](int which) { return createCheckServerJob(NewGuid(), L"depot", names[which], L"", false); },
        [&](int which) { return createReadRemoteFileJob(NewGuid(), handles[which]); },
    };
    for (const auto& make : makers)
    {
        SCOPED_TRACE(&make - makers);
        JobPtr twin = make(0);
        EXPECT_TRUE(manager.addJob(make(0)));
        EXPECT_FALSE(manager.addJob(std::move(twin)));
        EXPECT_TRUE(manager.addJob(make(1)));
    }
    EXPECT_EQ(trace.count(L"WARNING Job Manager Job with same task already running"), std::size(makers));
    manager.shutdown();
}

TEST_F(JobManager, ASuspendedJobTriesNothingFurtherUntilItIsResumed)
{
    useProtocols({L"SMB", L"WSHTTP"});
    const Event firstAttemptOver;
    onRun = [&](ScriptedTransport& transport) {
        gate.pass();
        firstAttemptOver.set();
        return transport.protocol == Protocol::WebService;
    };
    const GUID id = add(ddsJob());
    ASSERT_TRUE(gate.waitUntilReached());

    EXPECT_FALSE(manager.resumeJob(id));
    EXPECT_TRUE(manager.suspendJob(id));
    EXPECT_FALSE(manager.suspendJob(id));
    gate.open();
    ASSERT_TRUE(firstAttemptOver.wait(Patience));

    // The paused worker holds nothing that another job needs.
    EXPECT_TRUE(RunSynchronously(createGetInvConfigJob(NewGuid())).succeeded);
    EXPECT_THAT(takeCalls(), ElementsAre(L"run SMB", L"run SMB", L"run WSHTTP"));
    EXPECT_EQ(stateOf(id), DOR_JOB_SUSPENDED);

    manager.resumeJob(id);
    EXPECT_EQ(notifications.waitForEnd(id).state, DOR_JOB_SUCCEEDED);
    EXPECT_TRUE(
        trace.hasInOrder({L" is not suspended", Concat(id, L" suspended"), L" is not running", L" resumed"}));
}

TEST_F(JobManager, KeepsASuspendThatLandsWhileTheWorkerWritesTheStateAndResumesAfterIt)
{
    // The worker writes a state under the job's lock once it has seen that the job is not suspended. The
    // host's suspend is made to land between the two: at the worker's second entry into the lock that it
    // takes first once its transport is made (to hand the transport over, then to write the state).
    JobPtr job = ddsJob();
    const GUID id = job->jobId;
    std::atomic<DWORD> worker = 0;
    const CRITICAL_SECTION* jobLock = nullptr;
    std::atomic<bool> landed = false;
    const Event decided;
    onCreate = [&] { worker = GetCurrentThreadId(); };
    const auto entry = REPLACE_IMPORT(EnterCriticalSection, [&](auto real, CRITICAL_SECTION* section) {
        if (GetCurrentThreadId() == worker && !landed)
        {
            if (!jobLock)
                jobLock = section;
            else if (section == jobLock)
            {
                landed = true;
                EXPECT_TRUE(std::async(std::launch::async, [&] { return manager.suspendJob(id); }).get());
            }
        }
        real(section);
    });
    const auto exit = REPLACE_IMPORT(LeaveCriticalSection, [&](auto real, CRITICAL_SECTION* section) {
        real(section);
        if (GetCurrentThreadId() == worker && landed && section == jobLock)
            decided.set();
    });
    add(std::move(job));
    ASSERT_TRUE(decided.wait(Patience));

    EXPECT_EQ(stateOf(id), DOR_JOB_SUSPENDED);
    EXPECT_TRUE(manager.resumeJob(id));
    EXPECT_EQ(notifications.waitForEnd(id).state, DOR_JOB_SUCCEEDED);
    EXPECT_THAT(notifications.statesOf(id), ElementsAre(DOR_JOB_RUNNING, DOR_JOB_SUCCEEDED));
}

TEST_F(JobManager, ACancelEndsASuspendedJobAndReachesItsTransport)
{
    useProtocols({L"SMB", L"WSHTTP"});
    onRun = [this](ScriptedTransport& transport) {
        gate.pass();
        return transport.control.waitWhileSuspended();
    };
    const GUID id = add(ddsJob());
    ASSERT_TRUE(gate.waitUntilReached());
    manager.suspendJob(id);
    gate.open();

    EXPECT_TRUE(manager.cancelJob(id));
    EXPECT_EQ(notifications.waitForEnd(id).state, DOR_JOB_CANCELLED);
    EXPECT_THAT(takeCalls(), ElementsAre(L"run SMB", L"cancel SMB"));
}

TEST_F(JobManager, ACancelHoldsForATransportThatIsJustBeingMade)
{
    onCreate = [this] { gate.pass(); };
    onRun = [](auto&) { return ADD_FAILURE(), true; };
    const GUID id = add(ddsJob());
    ASSERT_TRUE(gate.waitUntilReached());

    manager.cancelJob(id);
    gate.open();
    EXPECT_EQ(notifications.waitForEnd(id).state, DOR_JOB_CANCELLED);
}

TEST_F(JobManager, ACancelFromTheCallbackFailsAJobAtItsStartButCannotUndoItsEnd)
{
    int32_t cancelIn = DOR_JOB_RUNNING;
    notifications.onEach([&](const Notification& each) {
        if (each.status.state == cancelIn)
            manager.cancelJob(each.jobId);
    });
    EXPECT_EQ(RunSynchronously(ddsJob()).status.state, DOR_JOB_FAILED);
    EXPECT_THAT(takeCalls(), IsEmpty());

    cancelIn = DOR_JOB_SUCCEEDED;
    EXPECT_TRUE(RunSynchronously(ddsJob()).succeeded);
}

TEST_F(JobManager, ACancelThatComesAfterTheSuccessLeavesIt)
{
    // Nothing but the job's lock lies between its last state and its end, so the host's cancel comes at each
    // lock that the worker takes once the job has succeeded.
    std::atomic<DWORD> worker = 0;
    std::atomic<const ComJobMonitor*> monitor = nullptr;
    GUID id{};
    std::optional<bool> answer;
    const auto cancelOnTheWay =
        REPLACE_IMPORT(EnterCriticalSection, [&](auto real, CRITICAL_SECTION* section) {
            if (GetCurrentThreadId() == worker && monitor.load()->state == JobState::Succeeded)
            {
                worker = 0;
                answer = manager.cancelJob(id);
            }
            real(section);
        });
    onRun = [&](auto&) { return worker = GetCurrentThreadId(), true; };
    JobPtr job = packageJob();
    id = job->jobId;
    monitor = &job->monitor();
    add(std::move(job));

    EXPECT_EQ(notifications.waitForEnd(id).state, DOR_JOB_SUCCEEDED);
    EXPECT_EQ(answer, false);
    EXPECT_TRUE(ComCacheManager::getInstance().packageExists(L"app"));
}

TEST_F(JobManager, GivesTheWorkerItsPriority)
{
    int priority = 0;
    onRun = [&](auto&) {
        gate.pass();
        priority = GetThreadPriority(GetCurrentThread());
        return true;
    };
    const GUID id = add(ddsJob());
    EXPECT_TRUE(manager.setJobPriority(id, 1));
    gate.open();

    notifications.waitForEnd(id);
    EXPECT_EQ(priority, THREAD_PRIORITY_LOWEST);
}

TEST_F(JobManager, AJobWithoutAThreadFailsWithItsNotification)
{
    const auto noThreads = FAIL_IMPORT(CreateThread, HANDLE{}, ERROR_NOT_ENOUGH_MEMORY);

    EXPECT_THAT(notifications.statesOf(add(packageJob())), ElementsAre(DOR_JOB_RUNNING, DOR_JOB_FAILED));
    EXPECT_EQ(RunSynchronously(ddsJob()).status.state, DOR_JOB_FAILED);
    EXPECT_FALSE(manager.hasRunningJob());
}

TEST_F(JobManager, QueuedJobsWithoutAThreadFailOneAfterTheOther)
{
    limitJobs(1);
    runUntilCancelled();
    const GUID running = add(packageJob(L"running"));
    add(packageJob(L"next"));
    const GUID last = add(packageJob(L"last"));

    const auto noThreads = FAIL_IMPORT(CreateThread, HANDLE{}, ERROR_NOT_ENOUGH_MEMORY);
    manager.cancelJob(running);
    EXPECT_EQ(notifications.waitForEnd(last).state, DOR_JOB_FAILED);
    EXPECT_FALSE(manager.hasRunningJob());
}

TEST_F(JobManager, AWaitEndsForAJobThatIsUnknownOrDroppedFromTheQueue)
{
    JobStatusInfo status{.state = 99};
    EXPECT_FALSE(manager.waitForJob(NewGuid(), status));
    EXPECT_EQ(status.state, 99);

    limitJobs(1);
    runUntilCancelled();
    add(packageJob(L"running"));
    std::jthread caller([] { EXPECT_FALSE(RunSynchronously(packageJob(L"queued")).succeeded); });
    ASSERT_TRUE(trace.waitFor(L" is queueed"));
    manager.shutdown();
    caller.join();
    EXPECT_EQ(trace.count(L"INFO Job Manager Keine Instanz von Job "), 2u);
}

TEST_F(JobManager, AServerCheckIsNoRemoteWork)
{
    std::vector<bool> answers;
    onRun = [&](auto&) { return answers.push_back(manager.hasRunningRemoteJob()), true; };

    RunSynchronously(createCheckServerJob(NewGuid(), L"depot", L"", L"", false));
    RunSynchronously(ddsJob());
    EXPECT_THAT(answers, ElementsAre(false, true));
}

TEST_F(JobManager, ShutdownEndsEveryWorkerAndNotifiesOnlyJobsThatStarted)
{
    limitJobs(1);
    UniqueHandle worker;
    onRun = [&](ScriptedTransport& transport) {
        worker = UniqueHandle(OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId()));
        gate.pass();
        return transport.control.waitWhileSuspended();
    };
    const GUID suspended = add(packageJob(L"suspended"));
    const GUID queued = add(packageJob(L"queued"));
    ASSERT_TRUE(gate.waitUntilReached());
    manager.suspendJob(suspended);
    gate.open();
    notifications.onEach([&](auto&) { EXPECT_FALSE(manager.addJob(ddsJob())); });

    manager.shutdown();
    EXPECT_EQ(WaitForSingleObject(worker.get(), 0), WAIT_OBJECT_0);
    EXPECT_THAT(notifications.statesOf(suspended), ElementsAre(DOR_JOB_RUNNING, DOR_JOB_CANCELLED));
    EXPECT_THAT(notifications.statesOf(queued), IsEmpty());
    EXPECT_TRUE(trace.has(L"INFO Job Manager Manager beenden"));
}

TEST_F(JobManager, EveryStartedJobEndsOnceWhileManyThreadsRaceWithTheShutdown)
{
    useProtocols({L"SMB", L"WSHTTP"});
    limitJobs(3);
    onRun = [](ScriptedTransport& transport) {
        SwitchToThread();
        // The packages fail, because cataloguing them would take all the time.
        return transport.control.waitWhileSuspended() && transport.protocol == Protocol::WebService &&
               transport.description.jobType != JobType::Package;
    };

    std::atomic<int> next = 0;
    const auto pester = [&](const std::stop_token& stop) {
        while (!stop.stop_requested())
        {
            const int number = ++next;
            const std::wstring name = std::to_wstring(number);
            JobPtr job = packageJob(name.c_str(), number % 3);
            const GUID id = job->jobId;
            manager.addJob(std::move(job));
            manager.suspendJob(id);
            manager.setJobPriority(id, 2);
            number % 2 == 0 ? manager.cancelJob(id) : manager.resumeJob(id);
            RunSynchronously(createGetAddFileJob(NewGuid(), name.c_str()));
        }
    };
    {
        std::jthread callers[4];
        for (std::jthread& caller : callers)
            caller = std::jthread(pester);
        ASSERT_TRUE(Eventually([&] { return next > 150; }));
        manager.shutdown();
    }

    const std::vector<GUID> started = startOrder();
    EXPECT_GT(started.size(), 100u);
    EXPECT_EQ(notifications.all().size(), 2 * started.size());
    for (const GUID& id : started)
        EXPECT_EQ(notifications.statesOf(id).size(), 2u);
}
} // namespace
