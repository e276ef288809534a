#include "support/AgentTest.h"

namespace
{
using testing::ElementsAre;
using testing::EndsWith;
using JobCommands = AgentTest;

TEST_F(JobCommands, FollowAndSteerRunningAndQueuedJobs)
{
    depot.write({{L"packages/a/file", Bytes(100'000)}, {L"packages/b/file", ""}});
    config.settings[L"MaxRunningJobs"] = L"1";
    start();
    const Gate firstBlock;
    const auto held = REPLACE_IMPORT(WriteFile, [&](auto real, auto... arguments) {
        firstBlock.pass();
        return real(arguments...);
    });
    const GUID running = startPackage(L"a");
    const GUID queued = startPackage(L"b");
    ASSERT_TRUE(firstBlock.waitUntilReached());

    const JobStatusInfo status = statusOf(running);
    EXPECT_EQ(status.state, DOR_JOB_RUNNING);
    EXPECT_EQ(status.bytesTotal, 100'000u);
    EXPECT_STREQ(status.protocol, L"SMB");
    EXPECT_EQ(dll.IsTransportActive(), 1);
    EXPECT_EQ(dll.IsJobExist(&queued), 1);

    int32_t priority = 0;
    EXPECT_EQ(dll.SetJobPriority(&running, 3), 1);
    EXPECT_EQ(dll.SetJobPriority(&queued, 1), 0);
    EXPECT_EQ(dll.GetJobPriority(&queued, &priority), 1);
    EXPECT_EQ(priority, 1);

    // Only a job that runs can be suspended.
    EXPECT_EQ(dll.SuspendJob(&queued), 0);
    EXPECT_EQ(dll.ResumeJob(&running), 0);
    EXPECT_EQ(dll.SuspendJob(&running), 1);
    EXPECT_EQ(statusOf(running).state, DOR_JOB_SUSPENDED);
    EXPECT_EQ(dll.SuspendJob(&running), 0);
    EXPECT_EQ(dll.ResumeJob(&running), 1);
    EXPECT_THAT(
        trace.linesWith(L"WARNING Job Manager Job "),
        ElementsAre(EndsWith(L" not found"), EndsWith(L" is not suspended"), EndsWith(L" is not running")));

    EXPECT_EQ(dll.CancelJob(&queued), 1);
    EXPECT_EQ(dll.GetJobPriority(&queued, &priority), 0);
    firstBlock.open();
    EXPECT_EQ(finish(running).bytesDone, 100'000u);
    EXPECT_EQ(dll.IsTransportActive(), 0);
    EXPECT_EQ(dll.CancelJob(&running), 0);
    EXPECT_FALSE(local.exists(L"packages/b"));
}

TEST_F(JobCommands, MayBeCalledFromTheNotification)
{
    depot.write({{L"dds/site.dds", "dds"}, {L"additional/next.txt", "next"}});
    start();
    const GUID first = NewGuid();
    const GUID next = NewGuid();
    const GUID cancelled = NewGuid();
    std::vector<int32_t> seen;
    notifications.onEach([&](const Notification& each) {
        if (each.jobId == cancelled && each.status.state == DOR_JOB_RUNNING)
            seen.push_back(dll.CancelJob(&cancelled));
        if (each.jobId != first)
            return;
        seen.push_back(statusOf(first).state);
        if (each.status.state == DOR_JOB_SUCCEEDED)
            seen.push_back(dll.GetAdditionalFile(&next, L"next.txt"));
    });

    ASSERT_EQ(dll.GetDDS(&first), 1);
    EXPECT_EQ(finish(next).state, DOR_JOB_SUCCEEDED);
    EXPECT_THAT(seen, ElementsAre(DOR_JOB_RUNNING, DOR_JOB_SUCCEEDED, 1));

    // A job may even be cancelled from the notification of its own start. It has tried nothing then, and
    // ends as a failed one.
    seen.clear();
    const size_t transportsRun = trace.count(L"Transport Smb starting");
    ASSERT_EQ(dll.GetDDS(&cancelled), 1);
    EXPECT_EQ(finish(cancelled).state, DOR_JOB_FAILED);
    EXPECT_THAT(seen, ElementsAre(1));
    EXPECT_EQ(trace.count(L"Transport Smb starting"), transportsRun);
}
} // namespace
