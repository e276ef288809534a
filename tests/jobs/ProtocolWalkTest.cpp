#include "jobs/EngineTest.h"

#include "support/FakeClock.h"

namespace
{
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using ProtocolWalk = EngineTest;

TEST_F(ProtocolWalk, TriesTheProtocolsInTheOrderOfTheJobType)
{
    useProtocols({L"SMB", L"RSYNC", L"HTTP", L"BITS", L"WSHTTP", L"FTP"});
    onRun = [](auto&) { return false; };

    EXPECT_EQ(RunSynchronously(ddsJob()).status.state, DOR_JOB_FAILED);
    EXPECT_THAT(takeCalls(),
                ElementsAre(L"run HTTP", L"run SMB", L"run WSHTTP", L"run RSYNC", L"run BITS", L"run FTP"));

    RunSynchronously(ComJobFactory::createCheckServerJob(NewGuid(), L"depot", L"", L"", false));
    EXPECT_THAT(takeCalls(), ElementsAre(L"run SMB", L"run WSHTTP"));

    useProtocols({L"SMB", L"FTP", L"RSYNC"});
    RunSynchronously(packageJob());
    EXPECT_THAT(takeCalls(), ElementsAre(L"run RSYNC", L"run SMB"));
    EXPECT_TRUE(
        trace.hasInOrder({L"INFO Job Invoker [Bandwidth] Measurement Protocol for FTP is  not available",
                          L"ERROR Job Invoker [Bandwidth] No measurement protocol was found",
                          L"Measurement Protocol for RSYNC is SMB"}));
}

TEST_F(ProtocolWalk, FallsBackAfterAFailureOrAnExceptionAndStopsAtTheFirstSuccess)
{
    useProtocols({L"SMB", L"SMB", L"smb", L"SMB", L"WSHTTP"});
    onRun = [](ScriptedTransport& transport) {
        const int64_t entry = transport.description.getNumber(L"Entry");
        if (entry == 2)
            throw std::runtime_error("out of order");
        if (entry == 4)
            return true;

        transport.monitor.errorCode = JobErrorCode::Unreachable;
        transport.monitor.bytesDone = 5;
        return false;
    };

    const JobOutcome outcome = RunSynchronously(ddsJob());
    EXPECT_THAT(takeCalls(), ElementsAre(L"run SMB", L"run SMB", L"run SMB"));
    EXPECT_EQ(outcome.resultCode(), 1);
    EXPECT_EQ(outcome.status.errorCode, DOR_ERROR_UNREACHABLE);
    EXPECT_EQ(outcome.status.bytesDone, 0u);
    EXPECT_TRUE(trace.hasInOrder(
        {L"Job Invoker  could not create job: unknown protocol UNDEFINED", L"out of order"}));
}

TEST_F(ProtocolWalk, FailsWithoutProtocolsAndNamesTheCopyThatIsThere)
{
    useProtocols({});
    EXPECT_STREQ(RunSynchronously(ddsJob()).status.resultPath, L"");

    const std::wstring copy = scratch.write(L"dds/site.dds", "old");
    const JobOutcome outcome = RunSynchronously(ddsJob());
    EXPECT_EQ(outcome.status.state, DOR_JOB_FAILED);
    EXPECT_EQ(outcome.status.resultPath, copy);
    EXPECT_TRUE(trace.has(L"ERROR Job Invoker No protocols defined in the config file"));
}

TEST_F(ProtocolWalk, SaysSoWhenNoProtocolCanCarryTheJob)
{
    const std::wstring line = L"ERROR Job Invoker No protocols was found for a job";
    onRun = [](auto&) { return false; };
    useProtocols({L"FTP"});
    EXPECT_EQ(RunSynchronously(packageJob()).status.state, DOR_JOB_FAILED);
    useProtocols({L"HTTP"});
    EXPECT_EQ(RunSynchronously(ComJobFactory::createCheckServerJob(NewGuid(), L"depot", L"", L"", false))
                  .status.state,
              DOR_JOB_FAILED);
    EXPECT_EQ(trace.count(line), 2u);

    RunSynchronously(ddsJob());
    useProtocols({});
    RunSynchronously(ddsJob());
    EXPECT_THAT(takeCalls(), ElementsAre(L"run HTTP"));
    EXPECT_EQ(trace.count(line), 2u);
}

TEST_F(ProtocolWalk, GivesATransportThatCannotListTheListOfTheFirstThatCan)
{
    useProtocols({L"SMB", L"FTP", L"BITS"});
    std::wstring listedName = L"a.txt";
    onList = [&](ScriptedTransport& transport, FileList& list) {
        list.Add(transport.protocol == Protocol::Smb ? listedName : L"left by a failed lister", 1, SomeTime);
        return transport.protocol == Protocol::Smb;
    };
    onRun = [](ScriptedTransport& transport) {
        const FileList& list = transport.description.fileList;
        return list.size() == 1 && list[0].name == L"a.txt" && transport.description.getNumber(L"Entry") == 3;
    };

    EXPECT_TRUE(RunSynchronously(packageJob()).succeeded);
    EXPECT_THAT(takeCalls(), ElementsAre(L"list FTP", L"list SMB", L"run BITS"));

    listedName = L"..\\a.txt";
    EXPECT_FALSE(RunSynchronously(packageJob()).succeeded);
    EXPECT_THAT(takeCalls(), ElementsAre(L"list FTP", L"list SMB", L"run SMB"));
}

TEST_F(ProtocolWalk, AJobRunsUntilItEndsWhateverTheListingOrTheLineShowedBefore)
{
    std::atomic<const ComJobMonitor*> job = nullptr;
    std::vector<int32_t> states;
    const auto note = [&] {
        if (job)
            states.push_back(static_cast<int32_t>(job.load()->state.load()));
    };
    onCreate = note;

    useProtocols({L"SMB", L"FTP", L"BITS"});
    onList = [&](ScriptedTransport& transport, FileList& list) {
        job = &transport.monitor;
        note();
        list.Add(L"a.txt", 1, SomeTime);
        return transport.protocol == Protocol::Smb;
    };
    EXPECT_TRUE(RunSynchronously(packageJob()).succeeded);
    EXPECT_THAT(takeCalls(), ElementsAre(L"list FTP", L"list SMB", L"run BITS"));
    EXPECT_THAT(states, ElementsAre(DOR_JOB_RUNNING, DOR_JOB_RUNNING, DOR_JOB_RUNNING, DOR_JOB_RUNNING));

    useProtocols({L"SMB", L"WSHTTP"});
    limitJobs(1, 500);
    job = nullptr;
    states.clear();
    onRun = [&](ScriptedTransport& transport) {
        job = &transport.monitor;
        note();
        transport.bandwidthKbits = transport.protocol == Protocol::Smb ? 300 : 5000;
        return true;
    };
    EXPECT_TRUE(RunSynchronously(packageJob()).succeeded);
    EXPECT_THAT(takeCalls(), Contains(L"run WSHTTP"));
    EXPECT_GE(states.size(), 4u);
    EXPECT_THAT(states, Each(DOR_JOB_RUNNING));
}

TEST_F(ProtocolWalk, TheNextProtocolDoesNotLookUpAPathOutsideTheCacheEither)
{
    useProtocols({L"SMB", L"WSHTTP"});
    std::vector<std::wstring> asked;
    onRun = [&](ScriptedTransport& transport) {
        return transport.lookUpEachFile([&](const std::wstring& name) {
            using enum ScriptedTransport::Presence;
            asked.push_back(name);
            return transport.protocol == Protocol::Smb ? Unknown : Found;
        });
    };
    std::wstring outside = L"C:\\a\\..\\..\\b";
    std::wstring inside = cache.path(L"a.txt");
    FileExistEntry entries[] = {{outside.data(), 9}, {inside.data(), 9}};
    FileExistStruct list{2, entries};

    EXPECT_TRUE(RunSynchronously(ComJobFactory::createFileArrayExistsJob(NewGuid(), &list)).succeeded);
    EXPECT_THAT(asked, ElementsAre(L"a.txt", L"a.txt"));
    EXPECT_EQ(entries[0].status, 0);
    EXPECT_EQ(entries[1].status, 1);
}

TEST_F(ProtocolWalk, DisablesAProtocolForAMinuteWhenAPackageFindsNoConnection)
{
    FakeClock clock;
    onRun = [](ScriptedTransport& transport) {
        transport.failureClass = FailureClass::Connection;
        return false;
    };
    RunSynchronously(ddsJob());
    RunSynchronously(packageJob());
    EXPECT_THAT(takeCalls(), ElementsAre(L"run SMB", L"run SMB"));
    EXPECT_EQ(trace.count(L"WARNING Job Invoker Protocol SMB will be disabled for a 1 minute(s)"), 1u);

    clock.advance(10);
    RunSynchronously(ddsJob());
    EXPECT_THAT(takeCalls(), IsEmpty());
    EXPECT_TRUE(trace.has(L"Protocol SMB is disabled at the moment for 50 seconds"));

    clock.advance(50);
    RunSynchronously(ddsJob());
    EXPECT_THAT(takeCalls(), ElementsAre(L"run SMB"));
}

TEST_F(ProtocolWalk, TriesNoProtocolWithoutADepotServerAndLetsNoneRest)
{
    configure([](TransportSettings& settings) { settings.currentServername = L""; });
    useProtocols({L"SMB", L"WSHTTP"});
    onRun = [](ScriptedTransport& transport) {
        transport.failureClass = FailureClass::Connection;
        return transport.description.getServer() == L"named";
    };

    EXPECT_EQ(RunSynchronously(ddsJob()).status.errorCode, DOR_ERROR_UNREACHABLE);
    EXPECT_EQ(RunSynchronously(packageJob()).status.errorCode, DOR_ERROR_UNREACHABLE);
    EXPECT_THAT(takeCalls(), IsEmpty());
    EXPECT_EQ(trace.count(L"ERROR Job Invoker No depot server to connect to over SMB"), 2u);
    EXPECT_FALSE(trace.has(L"will be disabled"));

    // A package that names its server goes there, though the line to no server could be measured.
    limitJobs(1, 500);
    PackageJobRequest request = packageRequest(L"app");
    request.servername = L"named";
    EXPECT_TRUE(RunSynchronously(ComJobFactory::createPackageJob(request)).succeeded);
    EXPECT_THAT(takeCalls(), ElementsAre(L"run SMB"));
    EXPECT_TRUE(trace.has(L"[Bandwidth]  Bandwidth could not be measured"));
}

TEST_F(ProtocolWalk, ThrottlesOnlyPackages)
{
    std::vector<std::wstring> seen;
    onRun = [&](ScriptedTransport& transport) {
        seen.push_back(transport.description.getParameter(JobKey::Throttling));
        return true;
    };
    for (const int32_t percentage : {40, 100})
    {
        configure([=](TransportSettings& settings) { settings.throttling = percentage; });
        RunSynchronously(packageJob());
        RunSynchronously(ddsJob());
    }
    EXPECT_THAT(seen, ElementsAre(L"40", L"", L"", L""));
}

TEST_F(ProtocolWalk, SendsAMessageAsAFileThatGoesWithTheJob)
{
    const GUID id = NewGuid();
    const Folder temp = Scratch() / L"temp/DorvaneTransport";
    onRun = [&](ScriptedTransport& transport) {
        EXPECT_EQ(transport.description.getLocalFilePath(), temp.path(Concat(id, L".msg")));
        EXPECT_EQ(temp.read(transport.description.getRemoteFileName()), "gr\xc3\xbc\xc3\x9f dich");
        return false;
    };

    const JobOutcome outcome = RunSynchronously(ComJobFactory::createMessageJob(id, L"gr\u00fc\u00df dich"));
    EXPECT_THAT(takeCalls(), ElementsAre(L"run SMB"));
    EXPECT_THAT(temp.tree(), IsEmpty());
    EXPECT_STREQ(outcome.status.resultPath, L"");
}
} // namespace
