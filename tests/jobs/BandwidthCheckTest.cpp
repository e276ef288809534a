#include "jobs/EngineTest.h"

namespace
{
using testing::ElementsAre;

constexpr double Fails = -1;

class BandwidthCheck : public EngineTest
{
protected:
    BandwidthCheck() { limitJobs(1, 500); }
};

TEST_F(BandwidthCheck, DecidesFromTheFirstValidMeasurement)
{
    const struct
    {
        std::vector<double> rates;
        std::wstring files; ///< L for the small file, H for the big one.
        bool downloads;
        std::wstring line;
    } cases[] = {
        {{500}, L"L", true, L"[Bandwidth]  measured bandwidth 500 Kbits/sec for download of app higher than"},
        {{2048}, L"L", true, L"[Bandwidth] 1. Measurement for download of app : Speed is low"},
        {{300.7}, L"L", false, L"WARNING Job Invoker [Bandwidth] Package app not downloaded"},
        {{0.5}, L"L", false, L"[Bandwidth]  measured bandwidth 0 Kbits/sec for job "},
        {{5000, 300}, L"LH", false, L"stops after 2 cycle(s) and 1 valid measurement(s)"},
        {{Fails, 5000, Fails, 9000}, L"LLHH", true, L"[Bandwidth] Cannot download BandwidthCheck.High"},
        {{Fails, Fails, Fails, 5000},
         L"LLLL",
         true,
         L"ERROR Job Invoker [Bandwidth]  Bandwidth could not be measured"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(testing::PrintToString(each.rates));
        trace.clear();
        std::wstring files;
        onRun = [&](ScriptedTransport& transport) {
            if (transport.description.jobType == JobType::Package)
                return true;

            const bool high = transport.description.getNumber(JobKey::AssumedSpeed) == 1;
            EXPECT_EQ(transport.description.getRemoteFileName(),
                      high ? L"BandwidthCheck.High" : L"BandwidthCheck.Low");
            transport.bandwidthKbits = each.rates.at(files.size());
            files += high ? L'H' : L'L';
            return transport.bandwidthKbits != Fails;
        };

        const JobOutcome outcome = RunSynchronously(packageJob());
        EXPECT_EQ(files, each.files);
        EXPECT_EQ(outcome.resultCode(), each.downloads ? 1 : DOR_ERROR_BANDWIDTH);
        const std::wstring refusal = Concat(static_cast<int64_t>(each.rates.back()), L",500");
        EXPECT_EQ(outcome.status.message, each.downloads ? L"" : refusal);
        EXPECT_TRUE(trace.has(each.line));
    }
}

TEST_F(BandwidthCheck, MeasuresOnlyWhenADownloadHasTheLineToItself)
{
    for (const auto& [limit, minimum] : {std::pair{1, 0}, {2, 500}})
    {
        limitJobs(limit, minimum);
        EXPECT_TRUE(RunSynchronously(packageJob()).succeeded);
        EXPECT_THAT(takeCalls(), ElementsAre(L"run SMB"));
    }
    EXPECT_EQ(trace.count(L"[Bandwidth] Bandwidth will not be checked"), 2u);
}

TEST_F(BandwidthCheck, DoesNotKeepAReloadWaitingWhileTheHostsCallbackRuns)
{
    const Gate holdingTheMutex;
    const DWORD testThread = GetCurrentThreadId();
    std::atomic<int> workerWaits = 0;
    const auto pause = REPLACE_IMPORT(WaitForSingleObject, [&](auto real, HANDLE object, DWORD milliseconds) {
        const DWORD result = real(object, milliseconds);
        // The worker's first wait is for its start, and the second for the mutex.
        if (GetCurrentThreadId() != testThread && ++workerWaits == 2)
            holdingTheMutex.pass();
        return result;
    });
    add(packageJob());
    ASSERT_TRUE(holdingTheMutex.waitUntilReached());

    notifications.onEach([&](auto&) {
        holdingTheMutex.open();
        EXPECT_TRUE(NamedMutex::Lock(TransportConfig::Instance().LimitsMutex(), Patience).isHeld());
    });
    add(ddsJob());
    manager.shutdown();
}

TEST_F(BandwidthCheck, ACancelReachesTheMeasurement)
{
    const Event measuring;
    onRun = [&](ScriptedTransport& transport) {
        measuring.set();
        return transport.runUntilCancelled();
    };
    const GUID id = add(packageJob());
    ASSERT_TRUE(measuring.wait(Patience));

    manager.cancelJob(id);
    EXPECT_EQ(notifications.waitForEnd(id).state, DOR_JOB_CANCELLED);
    EXPECT_THAT(takeCalls(), testing::Each(testing::AnyOf(L"measure SMB", L"cancel SMB")));
    EXPECT_TRUE(trace.has(L"stops after 1 cycle(s)"));
}

TEST_F(BandwidthCheck, APauseDoesNotPassForASlowLine)
{
    const Gate firstMeasurement;
    int runs = 0;
    onRun = [&](ScriptedTransport& transport) {
        firstMeasurement.pass();
        transport.bandwidthKbits = ++runs == 1 ? 3 : 1000;
        return true;
    };
    const GUID id = add(packageJob());
    ASSERT_TRUE(firstMeasurement.waitUntilReached());

    EXPECT_FALSE(manager.suspendJob(id));
    EXPECT_EQ(stateOf(id), DOR_JOB_SUSPENDED);
    EXPECT_FALSE(manager.resumeJob(id));
    firstMeasurement.open();

    EXPECT_EQ(notifications.waitForEnd(id).state, DOR_JOB_SUCCEEDED);
    EXPECT_THAT(takeCalls(), ElementsAre(L"measure SMB", L"measure SMB", L"run SMB"));
}
} // namespace
