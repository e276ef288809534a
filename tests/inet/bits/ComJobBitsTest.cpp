/*
 * Runs transfer jobs against a scripted service and checks the orders the service gets, the trace,
 * the status and the files on disk. Attempt bundles what one job needs: a test changes its
 * description and script first, then calls run, or start when it has to act while the worker is
 * busy. The job probes the server's port, which a local listener answers, then creates and fills a
 * service job, resumes it and polls until it can complete or has to cancel. Many expectations use
 * orders(), which leaves out calls that carry arguments.
 */
#include "inet/bits/ComJobBits.h"

#include "ScriptedBits.h"
#include "foundation/system/ScopeExit.h"
#include "support/BitsDepot.h"
#include "support/UnitTest.h"
#include "support/Waiting.h"

#include <future>
#include <map>

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
using Poll = ScriptedBits::Poll;
constexpr auto Unreachable = static_cast<HRESULT>(0x80072EFD);
constexpr Poll Transferring{BG_JOB_STATE_TRANSFERRING};
constexpr Poll Transferred{BG_JOB_STATE_TRANSFERRED};
constexpr Poll Broken{BG_JOB_STATE_TRANSIENT_ERROR, Unreachable};
constexpr Poll NotFound{BG_JOB_STATE_ERROR, HRESULT(BG_E_HTTP_ERROR_404)};

/// One attempt of a job for the file "a.txt", with a service of its own.
struct Attempt
{
    explicit Attempt(JobType type = JobType::AdditionalFile, JobKind kind = JobKind::Single)
        : description(type, kind)
    {
        description.setParameter(JobKey::Servername, L"localhost");
        description.setParameter(L"Port", port.port());
        description.setParameter(JobKey::LocalDir, local.path());
        description.setParameter(JobKey::LocalFileName, L"a.txt");
        description.setParameter(JobKey::RemoteFileName, L"a.txt");
    }

    // Builds the job on first use, so that a test can set parameters after constructing the
    // Attempt, and returns the same object from then on. The creation has no lock: start() calls
    // this on the test's thread before the worker begins, so later calls from the test only look
    // up the finished job.
    ComJob& transport()
    {
        if (!job)
        {
            description.resolveCredentials();
            job.emplace(JobContext{id, description, monitor, control});
        }
        return *job;
    }

    /// Runs on a worker, as in the library.
    std::future<bool> start() { return std::async(std::launch::async, &ComJob::run, &transport()); }
    bool run() { return start().get(); }

    JobStatusInfo status() const
    {
        JobStatusInfo status{};
        monitor.fillStatus(status);
        return status;
    }

    const Folder local = Scratch() / L"local";
    TcpServer port{[](SOCKET) {}};
    const std::wstring host = Concat(L"localhost:", port.port());
    ScriptedBits service;
    const GUID id{};
    ComJobDescription description;
    ComJobMonitor monitor;
    JobControl control;
    // Declared last and so destroyed first: the job goes before the monitor and control it was
    // given, and before service, whose destructor expects that no COM object is left.
    std::optional<ComJobBits> job;
};

class ComJobBitsTest : public UnitTest
{
    const ImportReplacement polls_ = HurryBitsPolls();
};

TEST_F(ComJobBitsTest, HandsTheChangedFilesOfAPackageToOneJob)
{
    Attempt attempt(JobType::Package, JobKind::List);
    attempt.description.setParameter(L"Secure", L"true");
    attempt.description.setParameter(L"RemoteDirPackage", L"Pkg\\My%20Files");
    attempt.description.setParameter(JobKey::PackagePath, L"App #2/1.0");
    // same.txt has 4 bytes on disk as listed and is skipped, the hollow folder is only created,
    // the dll is missing and old.txt has 3 bytes instead of 303, so two files remain to fetch.
    // stale.txt is not listed and has to go.
    attempt.description.fileList = {{L"same.txt", 4, SomeTime},
                                    {L"hollow\\", 0, 0, true},
                                    {L"bin/50%?.dll", 700, SomeTime},
                                    {L"doc\\old.txt", 303, SomeTime + 1}};
    const Folder here = attempt.local / L"App #2\\1.0";
    here.write({{L"same.txt", "same"}, {L"doc/old.txt", "old"}, {L"stale.txt", "x"}});
    // The third poll gives no total size, so the expected 1000 cannot come from the service; it
    // equals 700 for the dll plus 303 - 3 for old.txt. The last poll goes beyond 4,294,967,295
    // bytes, which a 32-bit counter could not hold.
    attempt.service.script({{BG_JOB_STATE_QUEUED},
                            {BG_JOB_STATE_CONNECTING},
                            {BG_JOB_STATE_TRANSFERRING, S_OK, {BG_SIZE_UNKNOWN, 10, 2, 0}},
                            {BG_JOB_STATE_TRANSFERRED, S_OK, {5'000'000'001, 5'000'000'000, 2, 1}}});

    ASSERT_TRUE(attempt.run());
    // RemoteDirPackage counts as URL text, so its %20 stays as it is, while the package path and
    // the file names are plain text: # becomes %23, % becomes %25 and ? becomes %3F. Backslashes
    // turn into slashes.
    const std::wstring url = L"https://" + attempt.host + L"/Pkg/My%20Files/App%20%232/1.0/";
    EXPECT_THAT(attempt.service.calls(),
                ElementsAre(L"CreateJob BitsJob0 0", L"SetMinimumRetryDelay 0",
                            Concat(L"AddFileSet ", url, L"bin/50%25%3F.dll ", here.path(L"bin\\50%?.dll"),
                                   L' ', url, L"doc/old.txt ", here.path(L"doc\\old.txt")),
                            L"Resume", L"Complete"));
    EXPECT_EQ(here.tree(),
              (Tree{{L"same.txt", "same"}, {L"doc/old.txt", "old"}, {L"hollow/", ""}, {L"bin/", ""}}));
    EXPECT_TRUE(trace.hasInOrder({L"Starting job Bits",
                                  L"Files same.txt and " + here.path(L"same.txt") + L" are identical",
                                  L"Job is queued", L"Transferred 0 file(s), total 2, 10 byte(s), total 1000",
                                  L"Job Bits Job Bits transfers successfully"}));
    EXPECT_EQ(attempt.monitor.bytesTotal, 5'000'000'001u);
    EXPECT_EQ(attempt.monitor.bytesDone, 5'000'000'000u);
    EXPECT_EQ(attempt.monitor.filesTotal, 2u);
    EXPECT_EQ(attempt.monitor.filesDone, 1u);
}

TEST_F(ComJobBitsTest, NeedsNoServiceForAListWithNothingToFetch)
{
    // A list whose files are all up to date succeeds, but an empty list is an error. In the second
    // case same.txt is a file and cannot also be a folder; the third would land beside the local
    // folder.
    const std::tuple<FileList, bool, std::wstring> cases[] = {
        {{{L"hollow\\", 0, 0, true}, {L"same.txt", 4, SomeTime}}, true, L"INFO Job Bits File list only dirs"},
        {{{L"same.txt\\below", 1, 1}}, false, L"same.txt\\below is not valid\n"},
        {{{L"..\\outside\\file", 1, 1}}, false, L"leads out of its folder"},
        {{}, false, L"ERROR Job Bits Filelist is empty, nothing to be done\n"},
    };
    for (const auto& [list, succeeds, line] : cases)
    {
        Attempt attempt(JobType::AdditionalFiles, JobKind::List);
        // Every Attempt uses the same local folder, so what the previous case left must go first.
        attempt.local.remove();
        attempt.local.write(L"same.txt", "same");
        attempt.description.fileList = list;

        EXPECT_EQ(attempt.run(), succeeds);
        EXPECT_TRUE(trace.has(line));
        EXPECT_THAT(attempt.service.calls(), IsEmpty());
    }
    EXPECT_FALSE(Scratch().exists(L"outside"));
}

TEST_F(ComJobBitsTest, UploadsWithTheAccountForEveryScheme)
{
    Attempt attempt(JobType::LogUpload);
    attempt.description.setParameter(L"RemoteDirLog", L"logs");
    attempt.description.setParameter(JobKey::RemoteFileName, L"a\r\n.txt");
    attempt.description.setParameter(JobKey::Username, L"me");
    attempt.description.setParameter(JobKey::Password, L"s3cret");

    ASSERT_TRUE(attempt.run());
    // The service keeps credentials per target and scheme, so the account is set five times, for
    // target 1 (the server) and schemes 1 to 5, and all of that has to come before Resume. The
    // upload gets no SetMinimumRetryDelay, unlike a download.
    EXPECT_THAT(
        attempt.service.calls(),
        ElementsAre(L"CreateJob BitsJob0 1",
                    L"AddFile http://" + attempt.host + L"/logs/a%0D%0A.txt " + attempt.local.path(L"a.txt"),
                    L"SetCredentials 1 1 me s3cret", L"SetCredentials 1 2 me s3cret",
                    L"SetCredentials 1 3 me s3cret", L"SetCredentials 1 4 me s3cret",
                    L"SetCredentials 1 5 me s3cret", L"Resume", L"Complete"));
    EXPECT_STREQ(attempt.status().resultPath, L"");
}

TEST_F(ComJobBitsTest, EndsOrRetriesByWhatThePollsShow)
{
    struct Case
    {
        // In seconds; 0 gives up at the first break, and -1 sets no limit.
        int retryPeriod;
        FailureClass failureClass;
        std::deque<Poll> polls;
        std::wstring orders;
        std::vector<std::wstring> lines;
    };
    // A break is retried only after a transfer has been seen, which is why Broken as the first
    // poll cancels at once. With period 3 the first broken poll suspends and resumes the job, the
    // second and third only count, and the fourth cancels. A Transferring poll starts the count
    // again: with period 2 the sixth case sees four broken polls, but never more than two in a
    // row. An error state with HTTP status 200 is restarted as well, while a 404 is final.
    const Case cases[] = {
        {3,
         FailureClass::None,
         {NotFound},
         L"Resume Cancel",
         {L"ERROR Job Bits Errornumber 80190194. Remote file <remote>, local file <local> <what> <where>\n"}},
        {3,
         FailureClass::None,
         {{BG_JOB_STATE_ERROR, HRESULT(BG_E_HTTP_ERROR_200)}, Transferred},
         L"Resume Suspend Resume Complete",
         {L"Errornumber 801900c8", L"Job is queued"}},
        {3, FailureClass::Connection, {Broken}, L"Resume Cancel", {L"Errornumber 80072efd"}},
        {0,
         FailureClass::None,
         {Transferring, Broken},
         L"Resume Cancel",
         {L"WARNING Job Bits Retry period set to 0. Job cancelled due network error"}},
        {3,
         FailureClass::Connection,
         {Transferring, Broken, Broken, Broken, Broken},
         L"Resume Suspend Resume Cancel",
         {L"WARNING Job Bits Network is broken. Job is queued. RetryPeriod is 3 seconds",
          L"Retry count 2 of 3", L"Retry count 3 of 3",
          L"WARNING Job Bits Retry period 3 is reached. Job cancelled "}},
        {2,
         FailureClass::None,
         {Transferring, Broken, Broken, Transferring, Broken, Broken, Transferred},
         L"Resume Suspend Resume Suspend Resume Complete",
         {}},
        {-1,
         FailureClass::None,
         {Transferring, Broken, Broken, Broken, Transferred},
         L"Resume Suspend Resume Complete",
         {L"Retry count 3 of -1"}},
        {3,
         FailureClass::None,
         {{BG_JOB_STATE_SUSPENDED}, {BG_JOB_STATE_CANCELLED}},
         L"Resume Cancel",
         {L"by another process"}},
        {3, FailureClass::None, {{BG_JOB_STATE_ACKNOWLEDGED}}, L"Resume Cancel", {L"by another process"}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(&each - cases);
        trace.clear();
        Attempt attempt;
        attempt.description.setParameter(L"RetryPeriod", each.retryPeriod);
        attempt.service.script(each.polls);

        EXPECT_EQ(attempt.run(), each.orders.ends_with(L"Complete"));
        EXPECT_EQ(attempt.service.orders(), each.orders);
        // The last poll of a script repeats, so the exact count shows that the job stopped at the
        // poll that decided it and not later.
        EXPECT_EQ(attempt.service.pollCount(), each.polls.size());
        EXPECT_EQ(attempt.transport().failureClass, each.failureClass);
        EXPECT_TRUE(trace.hasInOrder(each.lines));
    }
}

TEST_F(ComJobBitsTest, FailsAndLeavesNothingInTheQueueWhenACallFails)
{
    const std::wstring denied = GetResultText(E_ACCESSDENIED);
    const std::wstring report = denied + L"Errornumber 80070005. Remote path http://localhost:";
    // Before a job exists there is nothing to cancel, so a failed CoCreateInstance or CreateJob
    // leaves no orders; each later failure must end in Cancel. 8020000f is
    // BG_E_ERROR_INFORMATION_UNAVAILABLE, which the scripted job's GetError returns because the
    // poll itself shows no error. BG_S_PARTIAL_COMPLETE is a success code by its sign, yet files
    // are missing, so it counts as a failure.
    const std::tuple<std::wstring, HRESULT, std::wstring, std::wstring> cases[] = {
        {L"AddFile", E_ACCESSDENIED, L"Cancel", L"ERROR Job Bits  Job BitsJob0 " + report},
        {L"CoCreateInstance", E_ACCESSDENIED, L"", L"BackgroundCopyManager initialization failed " + denied},
        {L"CreateJob", E_ACCESSDENIED, L"", L"error creating download Bits Job " + denied + L"\n"},
        {L"QueryInterface", E_ACCESSDENIED, L"Cancel", report},
        {L"SetCredentials", E_ACCESSDENIED, L"Cancel", report},
        {L"Resume", E_ACCESSDENIED, L"Resume Cancel", L"ERROR Job Bits Resume failed " + denied + L"\n"},
        {L"GetState", E_ACCESSDENIED, L"Resume Cancel", L"Errornumber 8020000f"},
        {L"Complete", E_ACCESSDENIED, L"Resume Complete Cancel", L"Errornumber 8020000f"},
        {L"Complete", BG_S_PARTIAL_COMPLETE, L"Resume Complete Cancel", L"Errornumber 8020000f"},
    };
    for (const auto& [method, result, orders, line] : cases)
    {
        SCOPED_TRACE(testing::PrintToString(method));
        trace.clear();
        Attempt attempt;
        attempt.description.setParameter(JobKey::Username, L"me");
        attempt.service.results[method] = result;

        EXPECT_FALSE(attempt.run());
        EXPECT_EQ(attempt.service.orders(), orders);
        EXPECT_TRUE(trace.has(line));
        EXPECT_STREQ(attempt.status().resultPath, L"");
    }
}

TEST_F(ComJobBitsTest, TestsThePortOfItsSchemeWhenNoneIsConfigured)
{
    // An empty port and 0 both mean that none is configured: https then uses 443 and http 80.
    const std::tuple<const wchar_t*, const wchar_t*, uint16_t> cases[] = {
        {L"true", L"", 443}, {L"true", L"0", 443}, {L"", L"", 80}};
    for (const auto& [secure, port, tested] : cases)
    {
        SCOPED_TRACE(tested);
        Attempt attempt;
        attempt.description.setParameter(L"Secure", secure);
        attempt.description.setParameter(L"Port", port);
        std::atomic<uint16_t> asked = 0;
        const auto refused = REPLACE_IMPORT(connect, [&](auto, SOCKET, const sockaddr* address, int) {
            asked = ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
            WSASetLastError(WSAECONNREFUSED);
            return SOCKET_ERROR;
        });

        EXPECT_FALSE(attempt.run());
        EXPECT_EQ(asked, tested);
        EXPECT_TRUE(
            trace.has(Concat(L"ERROR Job Bits Server localhost, port ", tested, L" not available\n")));
        EXPECT_EQ(attempt.status().errorCode, DOR_ERROR_UNREACHABLE);
        EXPECT_THAT(attempt.service.calls(), IsEmpty());
    }
}

TEST_F(ComJobBitsTest, ADownloadIsDoneWhenOnlyTheServicesOwnFilesCouldNotBeDeleted)
{
    Attempt attempt;
    // Also a success code, but unlike BG_S_PARTIAL_COMPLETE it leaves the download whole, so no
    // Cancel may follow.
    attempt.service.results[L"Complete"] = BG_S_UNABLE_TO_DELETE_FILES;

    EXPECT_TRUE(attempt.run());
    EXPECT_EQ(attempt.service.orders(), L"Resume Complete");
    EXPECT_EQ(attempt.status().resultPath, attempt.local.path(L"a.txt"));
}

TEST_F(ComJobBitsTest, ALostConnectionEndsAFileExistsListButAMissingFileDoesNot)
{
    std::wstring name = L"app\\a.txt";
    FileExistEntry entries[] = {{name.data(), 0}, {name.data(), 0}, {name.data(), 0}, {name.data(), 0}};
    FileExistStruct list{4, entries};
    Attempt attempt(JobType::FileExists, JobKind::List);
    attempt.description.attachment.existList = &list;
    attempt.service.script({NotFound, Transferred, Broken});

    EXPECT_FALSE(attempt.run());
    // Each entry gets a service job of its own, ended here by its first poll: the 404 cancels and
    // goes on, Transferred completes, Broken stops the list. The fourth entry gets no job.
    EXPECT_EQ(attempt.service.orders(), L"Resume Cancel Resume Complete Resume Cancel");
    EXPECT_EQ(entries[0].status, 0);
    EXPECT_EQ(entries[1].status, 1);
    EXPECT_EQ(entries[2].status, 0);
}

TEST_F(ComJobBitsTest, TakesAFileForMissingOnlyWhenTheServerSaysItHasNoSuchFile)
{
    const struct
    {
        Poll end;
        bool missing;
    } cases[] = {
        {NotFound, true},
        {{BG_JOB_STATE_ERROR, HRESULT(BG_E_HTTP_ERROR_500)}, false},
        {{BG_JOB_STATE_ERROR, HRESULT(BG_E_HTTP_ERROR_403)}, false},
        {{BG_JOB_STATE_ERROR, HRESULT(BG_E_HTTP_ERROR_401)}, false},
        {{BG_JOB_STATE_ERROR, E_ACCESSDENIED}, false},
        {Broken, false},
    };
    for (const auto& [end, missing] : cases)
    {
        // A single question returns false in both cases, so only the error code separates a
        // missing file from a server that gave no usable answer.
        const JobErrorCode code = missing ? JobErrorCode::None : JobErrorCode::Unreachable;
        Attempt single(JobType::FileExists);
        single.service.script({end});
        EXPECT_FALSE(single.run());
        EXPECT_EQ(single.monitor.errorCode.load(), code) << std::hex << end.error;

        std::wstring name = L"app\\a.txt";
        // 9 is neither answer, so an entry that keeps it was never written.
        FileExistEntry entries[] = {{name.data(), 9}, {name.data(), 9}};
        FileExistStruct list{2, entries};
        Attempt listed(JobType::FileExists, JobKind::List);
        listed.description.attachment.existList = &list;
        listed.service.script({end});
        EXPECT_EQ(listed.run(), missing) << std::hex << end.error;
        EXPECT_EQ(listed.monitor.errorCode.load(), code) << std::hex << end.error;
        // The script repeats its only poll, so a 404 answers both entries; with the other errors
        // the first entry ends the list and the second is not reached.
        EXPECT_EQ(entries[1].status, missing ? 0 : 9) << std::hex << end.error;
    }
}

TEST_F(ComJobBitsTest, RefusesTheJobsThatItCannotCarry)
{
    Attempt attempt(JobType::OpenRemoteFile);

    EXPECT_FALSE(attempt.run());
    EXPECT_THAT(trace.lines(), ElementsAre(L"INFO Job Bits Starting job Bits"));
}

TEST_F(ComJobBitsTest, PassesOrdersFromAThreadOfAnotherApartmentAndTakesEverySuccessForOne)
{
    const struct
    {
        // Both sets must give the same run: S_FALSE and BG_S_UNABLE_TO_DELETE_FILES are successes
        // that a comparison with S_OK would take for failures.
        std::map<std::wstring, HRESULT> answers;
        std::wstring orders;
    } cases[] = {
        {{}, L"Resume Suspend Resume Cancel Cancel"},
        {{{L"Suspend", S_FALSE}, {L"Resume", S_FALSE}, {L"Cancel", BG_S_UNABLE_TO_DELETE_FILES}},
         L"Resume Suspend Resume Cancel Cancel"},
    };
    // The host's orders come from this thread, the worker's calls from its own apartment.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    for (const auto& each : cases)
    {
        SCOPED_TRACE(&each - cases);
        trace.clear();
        Attempt attempt;
        attempt.description.setParameter(JobKey::Username, L"me");
        attempt.service.results = each.answers;
        attempt.service.script({Transferring});
        std::future<bool> result = attempt.start();
        // The script keeps transferring for ever, and the future's destructor waits for the
        // worker. Should an assertion leave the loop early, this cancels first because it is
        // declared after result.
        const ScopeExit stop([&] { attempt.control.cancel(); });
        ASSERT_TRUE(trace.waitFor(L"Transferred 0 file(s)"));

        // Two steps belong together: the transport passes the order to the service, and the
        // control pauses the worker's loop. The scripted service answers RPC_E_WRONG_THREAD
        // outside the multithreaded apartment, so a direct call from this thread could not
        // succeed.
        EXPECT_TRUE(attempt.transport().suspend());
        attempt.control.suspend();
        const size_t polls = attempt.service.pollCount();
        // No event says that nothing happens. One poll may be under way, but this is the time for twenty.
        Sleep(200);
        EXPECT_LE(attempt.service.pollCount(), polls + 1);

        EXPECT_TRUE(attempt.transport().resume());
        attempt.control.resume();
        EXPECT_TRUE(Eventually([&] { return attempt.service.pollCount() > polls + 1; }));
        // Once while the job was prepared and once more by now. The password is empty, hence the
        // blank at the end.
        EXPECT_THAT(attempt.service.calls(), Contains(L"SetCredentials 1 5 me ").Times(2));

        attempt.control.cancel();
        EXPECT_TRUE(attempt.transport().cancel());
        EXPECT_FALSE(result.get());
        EXPECT_EQ(attempt.service.orders(), each.orders);
        EXPECT_TRUE(trace.hasInOrder({L"INFO Job Bits Job suspended", L"INFO Job Bits Job cancelled"}));
        for (const wchar_t* order : {L"Suspend failed", L"Resume failed", L"Cancel failed"})
            EXPECT_FALSE(trace.has(order));

        // After the run the job object is gone, so an order fails and is traced instead of
        // reaching the service.
        EXPECT_FALSE(attempt.transport().suspend());
        EXPECT_TRUE(trace.has(L"ERROR Job Bits Suspend failed cause job object is NULL\n"));
    }
}

TEST_F(ComJobBitsTest, DoesNotStartATransferThatWasSuspendedWhileItWasPrepared)
{
    Attempt attempt;
    Gate adding;
    // Holds the worker inside AddFile, when the service job exists but Resume has not been called.
    attempt.service.beforeCall = [&](const std::wstring& method) {
        if (method == L"AddFile")
            adding.pass();
    };
    std::future<bool> result = attempt.start();
    ASSERT_TRUE(adding.waitUntilReached());

    EXPECT_TRUE(attempt.transport().suspend());
    attempt.control.suspend();
    adding.open();
    // Polls come after the point where the worker normally gives Resume, so one poll is enough to
    // show that it skipped it.
    EXPECT_TRUE(Eventually([&] { return attempt.service.pollCount() > 0; }));
    EXPECT_EQ(attempt.service.orders(), L"Suspend");

    EXPECT_TRUE(attempt.transport().resume());
    attempt.control.resume();
    EXPECT_TRUE(result.get());
    EXPECT_EQ(attempt.service.orders(), L"Suspend Resume Complete");
}
} // namespace
