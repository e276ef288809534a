// The transport and its child process, against the scripted rsync.exe.

#include "inet/rsync/ComJobRsync.h"

#include "foundation/text/Text.h"
#include "jobs/cache/ComCacheManager.h"
#include "support/Notifications.h"
#include "support/RsyncDepot.h"
#include "support/UnitTest.h"
#include "support/Waiting.h"

#include <future>

namespace
{
// This text stands for exit codes that have no text of their own, such as 7, and also for runs
// that were refused or cancelled.
constexpr auto GenericError = L"ERROR Job Rsync Rsync process exited with code Generic error occurred";

// Drives one ComJobRsync with a scripted rsync.exe that takes its steps, separated by bars, from
// the environment variable DOR_TEST_SCRIPT. The job works on the fixture's description, monitor
// and control, so a test changes those between runs and reads the results from them and from the
// trace.
class ScriptedRsyncTest : public UnitTest
{
protected:
    explicit ScriptedRsyncTest(JobType type = JobType::Package) : description(type, JobKind::List)
    {
        PutRsyncOnPath(L"scripted");
        description.setParameter(JobKey::LocalDir, scratch.path(L"local"));
        description.setParameter(L"RemoteDirPackage", L"packages");
        setAccount(L"agent", L"word");
    }

    // The credentials are resolved again after the parameters are set, so a test can switch
    // accounts between two runs of the same job.
    void setAccount(const wchar_t* user, const wchar_t* password)
    {
        description.setParameter(JobKey::Servername, L"depot");
        description.setParameter(JobKey::Username, user);
        description.setParameter(JobKey::Password, password);
        description.resolveCredentials();
    }

    bool run(const std::wstring& script)
    {
        // The variable belongs to the whole process and reaches the child when it is created, so
        // it must be set before the run and serves one script at a time.
        SetEnvironmentVariableW(L"DOR_TEST_SCRIPT", script.c_str());
        return job.run();
    }

    /// Returns when the script has said "ready".
    std::future<bool> start(const std::wstring& script)
    {
        // The script is captured by value because the thread can outlive the caller's string. A
        // future from std::async waits in its destructor, so a test has to let the script end, or
        // cancel it, before the future goes out of scope.
        auto result = std::async(std::launch::async, [this, script] { return run(script); });
        EXPECT_TRUE(trace.waitFor(L"ready"));
        return result;
    }

    // Creates the file that a script's "wait go" step is waiting for.
    static void letGoOn() { Scratch().write(L"go", ""); }

    /// The pieces of output that the last run traced.
    std::vector<std::wstring> pieces() const
    {
        std::vector<std::wstring> pieces;
        for (const std::wstring& line : trace.linesWith(L"Job Rsync "))
        {
            // A line that names the process without "exited" marks the start of a run. Clearing
            // there drops what earlier runs traced, so a test may run the job several times.
            if (line.find(L"Rsync process") != std::wstring::npos &&
                line.find(L"exited") == std::wstring::npos)
                pieces.clear();
            else
                pieces.push_back(line.substr(std::wstring_view(L"INFO Job Rsync ").size()));
        }
        // The last line collected is the exit line, which is not output. The run must therefore
        // have ended before this is called.
        pieces.pop_back();
        return pieces;
    }

    // Joins the pieces, because the borders between them depend on how the pipe was read and not
    // on what the child wrote.
    std::wstring output() const
    {
        std::wstring text;
        for (const std::wstring& piece : pieces())
            text += piece;
        return text;
    }

    // The order is files done, files in total, bytes done, bytes in total; the expected lists in
    // the tests follow it.
    std::vector<uint64_t> counts() const
    {
        return {monitor.filesDone, monitor.filesTotal, monitor.bytesDone, monitor.bytesTotal};
    }

    const GUID id{};
    ComJobDescription description;
    ComJobMonitor monitor;
    JobControl control;
    // Declared last because it is built from the members above, which must exist before it and
    // outlive it.
    ComJobRsync job{{id, description, monitor, control}};
};

TEST_F(ScriptedRsyncTest, TurnsTheExitCodeIntoALineAndAFailureClass)
{
    // Of these codes just 10, the socket error, counts as a connection failure; the timeout 30
    // does not. Code 7 has no text of its own and gets the generic one. Success follows a failure
    // in the table, so the class must be set anew by each run of the same job.
    const std::tuple<int, FailureClass, std::wstring> cases[] = {
        {10, FailureClass::Connection, L"ERROR Job Rsync Rsync process exited with code Error in socket I/O"},
        {0, FailureClass::None, L"INFO Job Rsync Rsync process exited with code Success"},
        {30, FailureClass::Other,
         L"ERROR Job Rsync Rsync process exited with code Timeout in data send/receive"},
        {7, FailureClass::Other, GenericError},
    };
    for (const auto& [code, failureClass, line] : cases)
    {
        EXPECT_EQ(run(Concat(L"exit ", code)), code == 0);
        EXPECT_EQ(job.failureClass, failureClass);
        EXPECT_EQ(trace.lines().back(), line);
    }
}

TEST_F(ScriptedRsyncTest, HandsTheThrottleToTheChildAndTracesBothOfItsOutputs)
{
    description.setParameter(JobKey::Throttling, 50);
    const std::wstring flood(10'000, L'x');

    // The script speaks only if the option arrived, so a lost throttle shows up as missing output.
    // The text has 10,000 characters plus "oops" and a line end, which at 4096 a piece makes at
    // least three pieces.
    ASSERT_TRUE(run(L"if --throttle=50|say " + flood + L"|complain oops\r\n"));
    EXPECT_EQ(output(), flood + L"oops\r\n");
    EXPECT_THAT(pieces(), testing::Each(testing::SizeIs(testing::Le(4096u))));
}

TEST_F(ScriptedRsyncTest, GivesThePasswordToTheChildAloneAndOnlyWithAUser)
{
    // This variable shows that the child gets the host's environment with the password added, not
    // a block that holds the password alone.
    SetEnvironmentVariableW(L"Other", L"kept");
    ASSERT_TRUE(run(L"show RSYNC_PASSWORD|show Other"));
    EXPECT_EQ(output(), L"RSYNC_PASSWORD=word;Other=kept;");
    EXPECT_EQ(GetProcessVariable(L"RSYNC_PASSWORD"), std::nullopt);

    // Nothing is left of this account once the domain is taken off, so there is no user and the
    // password must stay behind.
    setAccount(L"DOM\\", L"word");
    ASSERT_TRUE(run(L"show RSYNC_PASSWORD"));
    EXPECT_EQ(output(), L"RSYNC_PASSWORD=none;");

    setAccount(L"agent", L"word");
    // Windows ignores case in variable names, so the host's lower-case variable is the same one.
    // The job's value has to replace it instead of standing beside it.
    SetEnvironmentVariableW(L"rsync_password", L"the host's");
    ASSERT_TRUE(run(L"show RSYNC_PASSWORD"));
    EXPECT_EQ(output(), L"RSYNC_PASSWORD=word;");
}

TEST_F(ScriptedRsyncTest, KeepsTheHostsHandlesFromTheChild)
{
    // The handles are inheritable on purpose: a child created with plain inheritance would receive
    // a copy of the write end.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    UniqueHandle read;
    UniqueHandle write;
    ASSERT_TRUE(CreatePipe(read.put(), write.put(), &inheritable, 0));
    auto result = start(L"say ready|wait go");

    // With the host's write end closed, the pipe is broken unless someone else still holds one.
    // The child is alive and waiting at this point, so a successful peek would mean that it had
    // inherited the handle.
    write.reset();
    EXPECT_FALSE(PeekNamedPipe(read.get(), nullptr, 0, nullptr, nullptr, nullptr));
    letGoOn();
    EXPECT_TRUE(result.get());
}

TEST_F(ScriptedRsyncTest, ReadsProgressFromWholeLines)
{
    // In the first case 300 bytes at 60% give a total of 300 * 100 / 60 = 500, and 7 of 20 left to
    // check give 13 done. 300 at 45% is cut down to 666. A line at 0% allows no division and keeps
    // the total known before, here 5,000,000,000. Numbers too long for 64 bits are passed over,
    // and so is "300 60%" without a line end, which leaves 10 and 20 from the line before it.
    const std::pair<std::wstring, std::vector<uint64_t>> cases[] = {
        {L"20 FILES to consider\n  300  60%  1.5kB/s  0:00:01 (xfer#3, to-check=7/20)\n", {13, 20, 300, 500}},
        {L" 100 10%\r 300 45%\r\n", {0, 0, 300, 666}},
        {L"5000000000 100%\n 7 0%\n", {0, 0, 7, 5'000'000'000}},
        {L"100%\nsent 1200 bytes\n99999999999999999999999 50%\n", {0, 0, 0, 0}},
        {L"9 files to consider\nxfer#1, to-check=2/9 xfer#2, to-check=1/9\n", {0, 9, 0, 0}},
        // An rsync that builds its list as it goes tells no total.
        {L"300 100% (xfer#3, to-check=7/20)\n", {0, 0, 300, 300}},
        {L"10 50%\n300 60%", {0, 0, 10, 20}},
        {std::wstring(4000, L'1') + L'\n', {0, 0, 0, 0}},
    };
    for (const auto& [text, expected] : cases)
    {
        // Without the reset, the counts of the case before would show through where a text is
        // meant to change nothing.
        monitor.reset();
        EXPECT_TRUE(run(L"say " + text));
        EXPECT_EQ(counts(), expected) << ToUtf8(text);
    }
}

TEST_F(ScriptedRsyncTest, StartsNoChildForAJobThatItCannotCarry)
{
    // The script would end with success, so a run that returns false shows that no child was
    // allowed to decide the result. The trace is cleared to keep an earlier refusal from
    // satisfying the check.
    const auto expectRefusal = [&](const std::wstring& line) {
        trace.clear();
        EXPECT_FALSE(run(L"exit 0"));
        EXPECT_TRUE(trace.hasInOrder({line, GenericError}));
        EXPECT_EQ(job.failureClass, FailureClass::Other);
    };

    // Without a domain in front, this user name would open the remote argument and be read as an
    // option.
    setAccount(L"--rsh=calc ", L"word");
    expectRefusal(L"is not passed to rsync");

    setAccount(L"agent", L"word");
    description.setParameter(L"RemoteDirPackage", L"");
    expectRefusal(L"No remote directory is configured");

    // A folder cannot be created below a plain file, whatever rights the test has. The remote
    // directory is still empty here, so the complaint about the local one must not depend on a
    // usable remote one.
    const std::wstring belowAFile = scratch.write(L"file", "") + L"\\local";
    description.setParameter(JobKey::LocalDir, belowAFile);
    expectRefusal(L"ERROR Job Rsync Local Directory " + belowAFile + L" does not exist");
}

TEST_F(ScriptedRsyncTest, HoldsItsChildStillWhileSuspended)
{
    // Before the first run there is no process to hold, so both calls fail and say so in the
    // trace.
    EXPECT_FALSE(job.suspend());
    EXPECT_FALSE(job.resume());
    EXPECT_TRUE(trace.hasInOrder({L"ERROR Job Rsync Suspend failed cause rsync application is not running",
                                  L"ERROR Job Rsync Resume failed cause rsync application is not running"}));

    auto result = start(L"say ready|wait go");
    EXPECT_TRUE(job.suspend());
    letGoOn();
    // The script has what it waits for and would end at once if it could run. Still being busy
    // after half a second shows that the process is really held.
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);

    EXPECT_TRUE(job.resume());
    EXPECT_TRUE(result.get());
    EXPECT_TRUE(trace.hasInOrder({L"INFO Job Rsync Job suspended", L"INFO Job Rsync Job resumed"}));
}

TEST_F(ScriptedRsyncTest, FailsWhenCancelledEvenThoughAGrandchildHoldsTheOutput)
{
    // The forked process keeps the output pipe open after the child is gone. A run that waited for
    // the end of the output would hang here, since nothing writes the "go" file.
    auto result = start(L"fork|say ready|wait go");
    control.cancel();

    EXPECT_FALSE(result.get());
    EXPECT_TRUE(trace.has(GenericError));
}

TEST_F(ScriptedRsyncTest, EndsAChildThatStartsJustAfterTheCancel)
{
    // The cancel comes before the real CreateProcessW, and the pause gives it time to take effect
    // while there is no process to end. The child created afterwards must still be ended, because
    // its script waits for a file that nobody writes.
    const auto cancelFirst = REPLACE_IMPORT(CreateProcessW, [this](auto real, auto... arguments) {
        control.cancel();
        Sleep(200);
        return real(arguments...);
    });

    EXPECT_FALSE(run(L"wait go|say finished"));
    EXPECT_FALSE(trace.has(L"finished"));
}

TEST_F(ScriptedRsyncTest, EndsAChildThatOutlivesItsOutput)
{
    // The child closes its output and then waits for good, so the end of the output must not be
    // taken for the end of the process.
    UniqueHandle child;
    const auto keepChild = REPLACE_IMPORT(TerminateProcess, [&](auto real, HANDLE process, UINT code) {
        // A handle of its own is opened before the process is ended, so the test can wait for the
        // process after the job has let go of its handle.
        child = UniqueHandle(OpenProcess(SYNCHRONIZE, FALSE, GetProcessId(process)));
        return real(process, code);
    });

    EXPECT_FALSE(run(L"close|wait go"));
    EXPECT_TRUE(trace.has(GenericError));
    EXPECT_EQ(WaitForSingleObject(child.get(), Patience), WAIT_OBJECT_0);
}

TEST_F(ScriptedRsyncTest, GivesAPackageBackToTheCacheOnlyWhenItsChildSurelyChangedNothing)
{
    ComCacheManager& cache = ComCacheManager::getInstance();
    description.setParameter(JobKey::PackageName, L"App");
    // Each attempt has a transport of its own.
    const auto cachedAfter = [&](const std::wstring& script, bool cancel = false) {
        EXPECT_TRUE(cache.addItem({.id = NewGuid(), .name = L"App", .path = L"App"}, 0));
        SetEnvironmentVariableW(L"DOR_TEST_SCRIPT", script.c_str());
        ComJobRsync attempt({id, description, monitor, control});
        auto result = std::async(std::launch::async, [&] { return attempt.run(); });
        if (cancel && trace.waitFor(L"ready"))
            control.cancel();
        result.get();
        return cache.packageExists(L"App");
    };

    EXPECT_TRUE(cachedAfter(L"complain @ERROR: auth failed on module packages\n|exit 5"));
    EXPECT_TRUE(trace.hasInOrder({L"INFO Cache manager Withdraw Item App with Id",
                                  L"INFO Job Rsync starting Rsync process",
                                  L"INFO Cache manager Give back Item App with Id"}));
    // Once rsync has spoken of its file list it may have changed files, so the package stays
    // withdrawn even with the code for a dead server. The runs that follow lay the words across
    // the limit of 4096: with a cut of 4, 4092 letters and "file" fill the first piece and " list"
    // opens the second.
    EXPECT_FALSE(cachedAfter(L"say receiving incremental file list\n|exit 10"));
    // The words come in two pieces of output, cut anywhere.
    for (const size_t cut : {1, 4, 8})
        EXPECT_FALSE(cachedAfter(L"say " + std::wstring(4096 - cut, L'x') + L"file list\n|exit 10")) << cut;
    {
        // A read that fails for another reason than the end of the output leaves unknown what came after.
        const auto failedRead = REPLACE_IMPORT(ReadFile, [](auto real, HANDLE file, auto... rest) {
            // Only reads from a pipe fail; others go to the real function. The error differs from
            // the broken pipe that marks a normal end, so the script that gave the package back
            // above must not do so here.
            if (GetFileType(file) != FILE_TYPE_PIPE)
                return real(file, rest...);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        });
        EXPECT_FALSE(cachedAfter(L"complain @ERROR: auth failed on module packages\n|exit 5"));
    }
    EXPECT_FALSE(cachedAfter(L"say ready|wait go", true));
}

// Turns the fixture's job into a question about four files. The job gets a pointer to the list and
// writes its answers into the entries, where the tests read them.
class ScriptedRsyncListTest : public ScriptedRsyncTest
{
protected:
    ScriptedRsyncListTest() : ScriptedRsyncTest(JobType::FileExists)
    {
        description.attachment.existList = &list;
    }

    std::vector<int32_t> statuses() const
    {
        return {entries[0].status, entries[1].status, entries[2].status, entries[3].status};
    }

    // The entries point into these strings and the list points to the entries, so the three
    // members must stay in this order and the strings must not be reassigned while a list is in
    // use.
    std::wstring names[4] = {L"app\\missing", L"outside", L"app\\found", L"app\\last"};
    FileExistEntry entries[4] = {
        {names[0].data(), 0}, {names[1].data(), -1}, {names[2].data(), 0}, {names[3].data(), 0}};
    FileExistStruct list{4, entries};
};

TEST_F(ScriptedRsyncListTest, GoesOnAfterAMissingFileAndCountsEntries)
{
    // The script reports success for every name but app/missing. The entry that starts with -1
    // would thus become 1 if rsync were asked about it; it ends as 0, so it is settled without a
    // question.
    EXPECT_TRUE(
        run(L"if app/missing|complain rsync: [sender] link_stat \"/app/missing\" (in packages) failed: "
            L"No such file or directory (2)\n|if app/missing|exit 23|"
            L"say 1 files to consider\n5 100% (xfer#1, to-check=0/1)\n"));
    EXPECT_EQ(statuses(), (std::vector{0, 0, 1, 1}));
    // The total of 4 is the length of the list. The child's own "1 files to consider" must not
    // replace it.
    EXPECT_EQ(counts(), (std::vector<uint64_t>{3, 4, 5, 5}));
}

TEST_F(ScriptedRsyncListTest, StopsAtAnyOtherFailureAsAQuestionThatTheDepotDidNotAnswer)
{
    // The last text has the same "No such file or directory" as a missing file, but the receiver
    // says it about a local folder. It tells nothing about the depot and must not count as a no.
    const std::wstring failures[] = {
        L"exit 12",
        L"complain rsync: [sender] send_files failed to open \"/app/missing\" (in packages): Permission denied "
        L"(13)\n|if app/missing|exit 23",
        L"complain rsync: [sender] change_dir \"app\" (in packages) failed: Permission denied (13)\n|"
        L"if app/missing|exit 23",
        L"complain rsync: [Receiver] mkdir \"/local/app\" failed: No such file or directory (2)\n|"
        L"if app/missing|exit 23",
    };
    for (const std::wstring& failure : failures)
    {
        // Both values are set again so that each pass shows its own result and not that of the
        // failure before.
        monitor.errorCode = JobErrorCode::None;
        entries[1].status = -1;
        EXPECT_FALSE(run(L"if app/missing|" + failure)) << failure;
        // The script lets later names succeed, so the zeros at the end show that the run stopped
        // at the first entry. The -1 shows that the second was not reached either.
        EXPECT_EQ(statuses(), (std::vector{0, -1, 0, 0})) << failure;
        EXPECT_EQ(monitor.errorCode.load(), JobErrorCode::Unreachable) << failure;
    }
}
} // namespace
