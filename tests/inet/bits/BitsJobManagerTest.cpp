/*
 * Checks how a job manager connects to the transfer service, clears jobs that an earlier run left
 * in the queue, and numbers the jobs it creates. The tests run against a ScriptedBits that lists
 * its leftovers as the queue and records the calls it gets. Cleanup and numbering are shared
 * between managers, so some tests use a second, temporary BitsJobManager to show that this state
 * carries over.
 */
#include "inet/bits/BitsJobManager.h"

#include "ScriptedBits.h"
#include "foundation/text/Text.h"
#include "support/UnitTest.h"
#include "support/Waiting.h"

#include <thread>

using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
class BitsJobManagerTest : public UnitTest
{
protected:
    BitsJobManagerTest() { service.leftovers = {{L"BitsJob3", BG_JOB_STATE_SUSPENDED}}; }

    ScriptedBits service;
    BitsJobManager manager;
    UniqueCom<IBackgroundCopyJob> job;
};

TEST_F(BitsJobManagerTest, ClearsOnlyTheLibrarysLeftoversAndOnlyOnce)
{
    // Only BitsJob7 and BitsJob may be touched: the match is on the start of the name and respects
    // case. The transferred job is completed, the one in error cancelled, and a failing Complete
    // is traced without ending the cleanup.
    service.leftovers = {{L"BitsJob7", BG_JOB_STATE_TRANSFERRED},
                         {L"bitsjob7", BG_JOB_STATE_ERROR},
                         {L"MyBitsJob", BG_JOB_STATE_TRANSFERRED},
                         {L"BitsJob", BG_JOB_STATE_TRANSIENT_ERROR}};
    service.results[L"Complete"] = E_ACCESSDENIED;

    EXPECT_TRUE(manager.Connect());
    EXPECT_TRUE(BitsJobManager().Connect());
    EXPECT_THAT(service.calls(), ElementsAre(L"Complete BitsJob7", L"Cancel BitsJob"));
    EXPECT_THAT(
        trace.lines(),
        ElementsAre(L"INFO BitsJobManager Found job BitsJob7", L"INFO BitsJobManager Complete job BitsJob7",
                    L"ERROR BitsJobManager " + GetResultText(E_ACCESSDENIED),
                    L"INFO BitsJobManager Found job bitsjob7", L"INFO BitsJobManager Found job MyBitsJob",
                    L"INFO BitsJobManager Found job BitsJob", L"INFO BitsJobManager Cancel job BitsJob"));
}

TEST_F(BitsJobManagerTest, NumbersItsJobsAlsoWhenItMayNotSeeTheQueue)
{
    service.results[L"EnumJobs"] = E_ACCESSDENIED;

    EXPECT_TRUE(manager.CreateDownloadJob(job));
    EXPECT_TRUE(BitsJobManager().CreateUploadJob(job));
    EXPECT_THAT(service.calls(),
                ElementsAre(L"CreateJob BitsJob0 0", L"SetMinimumRetryDelay 0", L"CreateJob BitsJob1 1"));
    EXPECT_THAT(trace.lines(), IsEmpty());
}

TEST_F(BitsJobManagerTest, StopsAtAQueueThatHasShrunk)
{
    // GetCount still says one job, but S_FALSE from Next hands out none, so the pointer must not
    // be used.
    service.results[L"Next"] = S_FALSE;

    EXPECT_TRUE(manager.Connect());
    EXPECT_THAT(service.calls(), IsEmpty());
    EXPECT_EQ(trace.count(L"ERROR BitsJobManager "), 1u);
}

TEST_F(BitsJobManagerTest, CreatesNoJobWhileAnotherThreadCleansUp)
{
    Gate cleanUp;
    service.beforeCall = [&](const std::wstring& method) {
        if (method == L"EnumJobs")
            cleanUp.pass();
    };
    std::jthread first([] { EXPECT_TRUE(BitsJobManager().Connect()); });
    ASSERT_TRUE(cleanUp.waitUntilReached());

    Event created;
    std::jthread second([&] {
        EXPECT_TRUE(manager.CreateUploadJob(job));
        created.set();
    });
    // The second thread has to wait for the end of the cleanup; otherwise the cleanup might take
    // the new BitsJob0 for a leftover.
    EXPECT_FALSE(created.wait(300));
    cleanUp.open();
    ASSERT_TRUE(created.wait(Patience));
    EXPECT_THAT(service.calls(), ElementsAre(L"Cancel BitsJob3", L"CreateJob BitsJob0 1"));
}

TEST_F(BitsJobManagerTest, TellsWhyTheServiceCannotBeReached)
{
    // The low word of 0x80040FFF is 4095, and 4095 - 512 gives the 3583 in the text.
    const std::pair<DWORD, std::wstring> cases[] = {
        {ERROR_ACCESS_DENIED | 0x80070000, GetErrorText(ERROR_ACCESS_DENIED)},
        {0x80040FFF, L"IDispatch error #3583"},
        {0x8FFF00AB, L"Unknown error 0x8FFF00AB"},
    };
    for (const auto& [code, text] : cases)
    {
        // The same manager meets each code, so after a failed connection the next call has to try
        // again.
        service.results[L"CoCreateInstance"] = static_cast<HRESULT>(code);
        EXPECT_FALSE(manager.CreateDownloadJob(job));
        EXPECT_EQ(manager.GetLastErrorText(), text);
        EXPECT_TRUE(trace.has(L"ERROR BitsJobManager " + text));
    }
}
} // namespace
