// The DLL against a real rsync daemon, beyond what all transports promise.

#include "support/AgentTest.h"
#include "support/RsyncDepot.h"

namespace
{
// Runs the agent with a real daemon as its first protocol and the file share as its second. A
// failed rsync run can thus end as a successful job, so the tests either check which protocol
// delivered or keep the share from delivering anything.
class RsyncDaemonTest : public AgentTest
{
protected:
    /// rsync is the first choice for a package, and the share takes over.
    void SetUp() override
    {
        depot.write(L"packages/tools/my app/setup.inf", content);
        startWith({server.entry(), ShareEntryFor(depot)});
    }

    void expectPackageOver(const wchar_t* protocol, const JobStatusInfo& status)
    {
        EXPECT_EQ(status.state, DOR_JOB_SUCCEEDED);
        EXPECT_STREQ(status.protocol, protocol);
        // Compared with == inside EXPECT_TRUE so that a failure does not print three million
        // bytes.
        EXPECT_TRUE(local.read(L"packages/tools/my app/setup.inf") == content);
    }

    /// rsync carries the jobs with these folders of its entry, and the share, which has none of them, only
    /// measures the line.
    void configureRsync(const Parameters& folders)
    {
        // For every key given, the share gets a folder that does not exist. If rsync fails, the
        // share then has nothing to offer and the failure reaches the test.
        ProtocolEntry entry = server.entry();
        ProtocolEntry share = ShareEntryFor(depot);
        for (const auto& [key, folder] : folders)
        {
            entry.parameters[key] = folder;
            share.parameters[key] = depot.sharePath(L"missing");
        }
        config.protocols = {entry, share};
        reload();
    }

    /// The share can only measure the line, so that a failed run of rsync is the job's end.
    void measureOverTheShareOnly()
    {
        ProtocolEntry share = ShareEntryFor(depot);
        share.parameters[L"RemoteDirPackage"] = depot.sharePath(L"missing");
        config.protocols = {server.entry(), share};
        reload();
    }

    static bool isRsyncRunning()
    {
        // Judges by the files in the scratch folder "processes" and does not ask Windows, so it
        // sees what the test programs have recorded there.
        return std::ranges::any_of((Scratch() / L"processes").tree(),
                                   [](const auto& file) { return file.first.starts_with(L"rsync"); });
    }

    // The blank in the name makes the tests depend on correct quoting in the command line.
    static constexpr auto Package = L"tools\\my app";
    // Large enough for a transfer to be caught halfway: the tests that slow the line down do so
    // after 100,000 of these 3,000,000 bytes.
    const std::string content = Bytes(3'000'000);
    RsyncDepot server{depot};
};

TEST_F(RsyncDaemonTest, ReportsAPackageAndLeavesItsNeighboursAlone)
{
    // The command runs with --delete, and the depot lacks this package. It survives only if the
    // deletion is confined to the folder that was asked for.
    local.write(L"packages/tools/other/setup.inf", "other");

    const JobStatusInfo status = getPackage(Package);
    expectPackageOver(L"RSYNC", status);
    EXPECT_STREQ(status.depotServer, L"127.0.0.1");
    EXPECT_GT(status.bytesTotal, 0u);
    EXPECT_EQ(local.read(L"packages/tools/other/setup.inf"), "other");
    EXPECT_TRUE(trace.hasInOrder(
        {L"INFO Job Rsync Transport Rsync starten",
         L"INFO Job Rsync starting Rsync process with command line rsync.exe --progress -ravR --delete  "
         L"\"agent@127.0.0.1::packages/./tools/my app\" \"/cygdrive/C/",
         L"INFO Job Rsync Rsync process exited with code Success"}));
}

// In its relative mode rsync would make a folder of every level below the module.
TEST_F(RsyncDaemonTest, PutsEachFolderWhereItIsCataloguedWhateverTheDepthOfTheConfiguredOne)
{
    depot.write({{L"invconfig/sub/scan.xml", "<scan/>"}, {L"additional/a.txt", "a"}});
    for (const std::wstring prefix : {L"", L"depot/", L"depot/./"})
    {
        for (const std::wstring packages : {L"packages", L"packages/./"})
        {
            SCOPED_TRACE(prefix + packages);
            // With the prefix "depot/" the source becomes "depot/packages/./tools/my app". Just
            // the part after the last "/./" may appear below the local folder, however deep the
            // configured one is.
            configureRsync({{L"RemoteDirPackage", prefix + packages},
                            {L"RemoteDirInvConfig", prefix + L"invconfig"},
                            {L"RemoteDirAdditionalFiles", prefix + L"additional"}});

            expectPackageOver(L"RSYNC", getPackage(Package));
            EXPECT_EQ(dll.PackageExist(Package), 1);
            // Comparing the whole tree also catches extra folders, such as a "depot" or a second
            // "packages" inside the cache.
            EXPECT_TRUE((local / L"packages").tree() == (Tree{{L"tools/my app/setup.inf", content}}));
            // The package is deleted so that the next round has to fetch it again and cannot pass
            // with the files of this one.
            EXPECT_EQ(dll.DeletePackage(Package), 1);
            EXPECT_FALSE(local.exists(L"packages/tools"));
        }
        EXPECT_STREQ(runJob(dll.GetInvConfig).protocol, L"RSYNC");
        EXPECT_TRUE((local / L"invconfig").tree() == (Tree{{L"sub/scan.xml", "<scan/>"}}));
        EXPECT_STREQ(runJob(dll.GetAdditionalFiles, nullptr).protocol, L"RSYNC");
        EXPECT_TRUE((local / L"additional").tree() == (Tree{{L"a.txt", "a"}}));
    }
    EXPECT_TRUE(trace.has(L" --delete  \"agent@127.0.0.1::depot/packages/./tools/my app\" \"/cygdrive/C/"));
}

TEST_F(RsyncDaemonTest, TakesAPackageNameForItselfAlone)
{
    // The share measures the line, but must not step in for rsync.
    const ImportReplacement noFileFromTheShare =
        REPLACE_IMPORT(CreateFileW, [](auto real, const wchar_t* path, auto... rest) {
            // Paths on the share are refused here, while other files still open as usual, so the
            // agent itself keeps working.
            if (!std::wstring_view(path).starts_with(L"\\\\127.0.0.1\\"))
                return real(path, rest...);
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        });
    // Read as a pattern, "[A]pp2" matches App2 and not the folder with the brackets. Both exist,
    // and their files differ, so a mix-up would show.
    depot.write({{L"packages/App2/new.txt", "the neighbour's"}, {L"packages/[A]pp2/setup.inf", "mine"}});
    local.write(L"packages/App2/kept.txt", "the neighbour's own");

    const JobStatusInfo status = getPackage(L"[A]pp2");
    EXPECT_EQ(status.state, DOR_JOB_SUCCEEDED);
    EXPECT_STREQ(status.protocol, L"RSYNC");
    // As patterns these would match App2 or the package below tools. As names they match nothing
    // in the depot, so the jobs have to fail.
    for (const wchar_t* name : {L"*", L"App?", L"App[0-9]", L"tools\\*"})
        EXPECT_EQ(getPackage(name).state, DOR_JOB_FAILED) << name;

    // App2 has neither received new.txt nor lost kept.txt, so it was not touched by the copying or
    // by --delete.
    EXPECT_TRUE((local / L"packages").tree() ==
                (Tree{{L"App2/kept.txt", "the neighbour's own"}, {L"[A]pp2/setup.inf", "mine"}}));
}

// Adds the things that a misread package path would harm first. Tests fetch packages through
// fetchEach and then hand the files they expect to expectNeighboursUnharmed, which compares the
// complete cache folder.
class RsyncNamesTest : public RsyncDaemonTest
{
protected:
    /// Besides the package of the fixture, a neighbour that is catalogued and a file of the cache folder
    /// itself, which no other package may touch.
    void SetUp() override
    {
        RsyncDaemonTest::SetUp();
        depot.write(L"packages/Neighbour/n.txt", "the neighbour's");
        local.write(L"packages/kept.txt", "the cache's own");
        // Fetched by a job rather than written to disk, so that the cache's catalogue knows the
        // package and a lost entry can be noticed.
        ASSERT_EQ(getPackage(L"Neighbour").state, DOR_JOB_SUCCEEDED);
        ASSERT_EQ(dll.PackageExist(L"Neighbour"), 1);
    }

    /// Each name must be fetched by rsync itself, because the share would take over from a failed run.
    void fetchEach(const std::vector<const wchar_t*>& names)
    {
        for (const wchar_t* name : names)
        {
            const JobStatusInfo status = getPackage(name);
            EXPECT_EQ(status.state, DOR_JOB_SUCCEEDED) << name;
            EXPECT_STREQ(status.protocol, L"RSYNC") << name;
        }
    }

    void expectNeighboursUnharmed(Tree tree)
    {
        // The tree is a copy, to which the two files from SetUp are added. A test therefore lists
        // just what it fetched itself, but has to list all of it.
        tree.insert({{L"kept.txt", "the cache's own"}, {L"Neighbour/n.txt", "the neighbour's"}});
        EXPECT_TRUE((local / L"packages").tree() == tree);
        EXPECT_EQ(dll.PackageExist(L"Neighbour"), 1);
    }
};

TEST_F(RsyncNamesTest, LeavesOutTheDotLevelsOfAPackagePath)
{
    // A folder named "other" exists at two levels with different files, so a path that loses or
    // gains a level would bring the wrong text.
    depot.write({{L"packages/tools/other/t.txt", "tools' other"},
                 {L"packages/other/o.txt", "other's"},
                 {L"packages/App/a.txt", "App's"}});
    ASSERT_EQ(getPackage(L"other").state, DOR_JOB_SUCCEEDED);

    // Several of these names mean the whole of "tools", which is why "my app" is among the files
    // expected below although no name asks for it.
    fetchEach({L"tools\\.\\.", L"tools\\.\\.\\.", L"tools\\.\\other", L"tools\\.\\.\\other", L"other\\.\\.",
               L".\\App", L"App\\."});
    expectNeighboursUnharmed({{L"tools/my app/setup.inf", content},
                              {L"tools/other/t.txt", "tools' other"},
                              {L"other/o.txt", "other's"},
                              {L"App/a.txt", "App's"}});
    EXPECT_EQ(dll.PackageExist(L"other"), 1);
    EXPECT_TRUE(trace.has(L" --delete  \"agent@127.0.0.1::packages/./tools/other\" \"/cygdrive/C/"));
}

// Windows drops them from each level of a plain path, and so the other transports and every later call.
TEST_F(RsyncNamesTest, LeavesOutTheDotsAndBlanksAtTheEndOfALevel)
{
    depot.write({{L"packages/tools/other/t.txt", "tools' other"}, {L"packages/other/o.txt", "other's"}});

    // The six spellings lead to just two folders, "other" and "tools/other"; the tree below would
    // show any further one.
    fetchEach({L"other.", L"other ", L"other. .", L"tools\\other.", L"tools \\other", L"tools..\\other"});
    expectNeighboursUnharmed({{L"tools/other/t.txt", "tools' other"}, {L"other/o.txt", "other's"}});
    EXPECT_TRUE(trace.has(L" --delete  \"agent@127.0.0.1::packages/./tools/other\" \"/cygdrive/C/"));

    // The package was fetched under several spellings, and deleting it under one of them must
    // reach the same folder and the same entry of the cache.
    EXPECT_EQ(dll.DeletePackage(L"other."), 1);
    EXPECT_EQ(dll.DeletePackage(L"tools\\other."), 1);
    EXPECT_FALSE(local.exists(L"packages/other"));
    EXPECT_FALSE(local.exists(L"packages/tools/other"));
    EXPECT_EQ(dll.PackageExist(L"Neighbour"), 1);
}

TEST_F(RsyncNamesTest, TakesALevelThatStartsWithADashForAName)
{
    // These are names that rsync would know as options if they stood alone as an argument. The
    // last one would make it delete the files it has sent.
    const Tree packages{{L"-App/a.txt", "a"},
                        {L"--delete-excluded/d.txt", "d"},
                        {L"-e sh/e.txt", "e"},
                        {L"--remove-source-files/r.txt", "r"}};
    for (const auto& [name, text] : packages)
        depot.write(L"packages/" + name, text);
    // The depot's tree is remembered because damage by such an option would appear there and not
    // in the cache.
    const Tree depotBefore = (depot / L"packages").tree();

    fetchEach({L"-App", L"--delete-excluded", L"-e sh", L"--remove-source-files"});
    expectNeighboursUnharmed(packages);
    EXPECT_TRUE((depot / L"packages").tree() == depotBefore);
    EXPECT_TRUE(trace.has(L" --delete  \"agent@127.0.0.1::packages/./-e sh\" \"/cygdrive/C/"));
}

TEST_F(RsyncDaemonTest, GivesWayAfterAWrongPasswordAndStaysEnabled)
{
    // The wrong password travels with this one request, so the configured entry stays usable for
    // the next job.
    PackageJobRequest request = packageRequest(Package);
    request.username = DepotUser;
    request.password = L"wrong";
    ASSERT_EQ(dll.GetPackage(&request), 1);
    finish(request.jobId);

    EXPECT_TRUE(trace.hasInOrder(
        {L"ERROR Job Rsync Rsync process exited with code Error starting client-server protocol",
         L"Job Smb"}));
    // A wrong password is the account's problem and not the server's, so the next job must go over
    // rsync again. A disabled protocol would have sent it to the share.
    expectPackageOver(L"RSYNC", getPackage(Package));
}

TEST_F(RsyncDaemonTest, IsDisabledByADeadServer)
{
    server.stop();

    expectPackageOver(L"SMB", getPackage(Package));
    // A socket error counts as a connection failure, and this, unlike a refused login, takes the
    // protocol out of use for a while.
    EXPECT_TRUE(trace.hasInOrder({L"ERROR Job Rsync Rsync process exited with code Error in socket I/O",
                                  L"Protocol RSYNC will be disabled for a 1 minute(s)"}));
}

TEST_F(RsyncDaemonTest, GivesWayWhenTheProgramIsMissing)
{
    PutRsyncOnPath(L"nowhere");

    expectPackageOver(L"SMB", getPackage(Package));
    EXPECT_TRUE(trace.hasInOrder({L"ERROR Job Rsync Create process failed: rsync.exe --progress",
                                  L"ERROR Job Rsync Rsync process exited with code Generic error occurred"}));
    // The missing program fails each run but says nothing about the server, so the protocol stays
    // in use and the share takes over job by job.
    EXPECT_FALSE(trace.has(L"will be disabled"));
}

TEST_F(RsyncDaemonTest, KeepsACurrentPackageCachedWhenARunChangesNothing)
{
    measureOverTheShareOnly();
    // The package must be in the cache before the failures begin, as each check below asks whether
    // it is still there.
    ASSERT_EQ(getPackage(Package).state, DOR_JOB_SUCCEEDED);

    PackageJobRequest wrongPassword = packageRequest(Package);
    wrongPassword.username = DepotUser;
    wrongPassword.password = L"wrong";
    ASSERT_EQ(dll.GetPackage(&wrongPassword), 1);
    EXPECT_EQ(finish(wrongPassword.jobId).state, DOR_JOB_FAILED);
    EXPECT_EQ(dll.PackageExist(Package), 1);

    // Now the child cannot even be created, so nothing can have changed and the package has to
    // come back.
    PutRsyncOnPath(L"nowhere");
    EXPECT_EQ(getPackage(Package).state, DOR_JOB_FAILED);
    EXPECT_EQ(dll.PackageExist(Package), 1);

    // The program is available again before the server stops, so the third failure comes from the
    // connection and not from a missing rsync.
    PutRsyncOnPath(L"bridge");
    server.stop();
    EXPECT_EQ(getPackage(Package).state, DOR_JOB_FAILED);
    EXPECT_EQ(dll.PackageExist(Package), 1);
    EXPECT_TRUE(local.read(L"packages/tools/my app/setup.inf") == content);
    // The withdrawal is taken back and not skipped: the package leaves the cache before the run
    // and returns once the run is known to have changed nothing.
    EXPECT_TRUE(trace.hasInOrder({L"INFO Cache manager Withdraw Item tools\\my app with Id",
                                  L"exited with code Error in socket I/O",
                                  L"INFO Cache manager Give back Item tools\\my app with Id"}));
}

TEST_F(RsyncDaemonTest, WithdrawsAPackageBeforeItsChildChangesItAndKeepsItWithdrawnAfterABreak)
{
    measureOverTheShareOnly();
    ASSERT_EQ(getPackage(Package).state, DOR_JOB_SUCCEEDED);
    // The new content has the same length as the old. rsync goes by size and time unless told
    // otherwise, so the later time is what makes it transfer the file again.
    depot.write(L"packages/tools/my app/setup.inf", Bytes(3'000'000, 2), SomeTime + 60);

    // The line is slowed before the job starts, so the run is sure to be caught in the middle of
    // the file.
    server.line.trickleAfter(100'000);
    const GUID job = startPackage(Package);
    ASSERT_TRUE(Eventually([&] { return server.line.isTrickling(); }));
    // While the child may be writing, the package must not be offered as cached.
    EXPECT_EQ(dll.PackageExist(Package), 0);

    server.line.breakOffAfter(0);
    EXPECT_EQ(finish(job).state, DOR_JOB_FAILED);
    EXPECT_EQ(dll.PackageExist(Package), 0);
    EXPECT_TRUE(trace.hasInOrder({L"INFO Cache manager Withdraw Item tools\\my app with Id",
                                  L"INFO Job Rsync starting Rsync process with command line"}));

    EXPECT_FALSE(trace.has(L"Give back"));

    // What the broken run left is not the package that the cache knew.
    trace.clear();
    // This run fails before it can change anything, which would normally bring the package back.
    // It must not do so here, because the package was already withdrawn when the run began. The
    // trace was cleared so that lines of the first run cannot count.
    server.stop();
    EXPECT_EQ(getPackage(Package).state, DOR_JOB_FAILED);
    EXPECT_EQ(dll.PackageExist(Package), 0);
    EXPECT_TRUE(trace.has(L"ERROR Job Rsync Rsync process exited with code Error in socket I/O"));
    EXPECT_FALSE(trace.has(L"Give back"));
}

TEST_F(RsyncDaemonTest, StopsTheTransferWhenCancelledWhileSuspended)
{
    server.line.trickleAfter(100'000);
    const GUID job = startPackage(Package);
    ASSERT_TRUE(Eventually([&] { return server.line.isTrickling(); }));
    ASSERT_TRUE(isRsyncRunning());

    // A suspended process cannot react to anything by itself, so the cancel has to end it from
    // outside without a resume first.
    ASSERT_EQ(dll.SuspendJob(&job), 1);
    ASSERT_EQ(dll.CancelJob(&job), 1);
    EXPECT_EQ(finish(job).state, DOR_JOB_CANCELLED);
    EXPECT_FALSE(trace.has(L"exited with code Success"));

    // With the line open again, a child that was merely held could finish its transfer. That the
    // file is still missing afterwards shows that the process is gone.
    server.line.recover();
    EXPECT_TRUE(Eventually([] { return !isRsyncRunning(); }));
    EXPECT_FALSE(local.exists(L"packages/tools/my app/setup.inf"));
}

TEST_F(RsyncDaemonTest, LeavesNoCopyOfWhatItWasAskedAbout)
{
    config.protocols = {server.entry()};
    reload();
    // A read-only file is the hard case for tidying up: Windows refuses to delete it while the
    // attribute is set, and a copy made by rsync may carry the attribute along.
    SetFileAttributesW(depot.write(L"packages/tools/locked.txt", "x").c_str(), FILE_ATTRIBUTE_READONLY);

    EXPECT_EQ(dll.FileExists_syn(local.path(L"packages/tools/locked.txt").c_str()), 1);
    // A folder counts as existing too, although the question is about a file.
    EXPECT_EQ(dll.FileExists_syn(local.path(L"packages/tools/my app").c_str()), 1);
    EXPECT_EQ(dll.FileExists_syn(local.path(L"packages/tools/none").c_str()), 0);
    EXPECT_TRUE(trace.has(L"ERROR Job Rsync Rsync process exited with code Partial transfer due to error"));
    // The entry with a slash and no text is an empty folder. The folder above the copies may stay,
    // but the copies may not.
    EXPECT_TRUE((Scratch() / L"temp/DorvaneTransport").tree() == (Tree{{L"tools/", ""}}));
}

TEST_F(RsyncDaemonTest, AnswersNoToAFileQuestionOnlyWhenTheDaemonSaysItHasNoSuchFile)
{
    config.protocols = {server.entry()};
    reload();
    depot.write(L"packages/tools/blocked.txt", "x");
    // A folder with something in it stands where the copy would go, so rsync cannot write it.
    const auto block = [] { (Scratch() / L"temp/DorvaneTransport/tools/blocked.txt").write(L"inside", "x"); };
    const auto exists = [&](const wchar_t* file) { return dll.FileExists_syn(local.path(file).c_str()); };
    // The strings are writable and live beside the entries, because the call rewrites the paths in
    // place.
    std::wstring paths[] = {local.path(L"packages/tools/my app/setup.inf"), local.path(L"packages/gone/none"),
                            local.path(L"packages/tools/blocked.txt")};
    FileExistEntry entries[] = {{paths[0].data(), 9}, {paths[1].data(), 9}};
    FileExistStruct list{2, entries};

    EXPECT_EQ(exists(L"packages/tools/none"), 0);
    EXPECT_EQ(exists(L"packages/gone/none"), 0);
    // The list as a whole succeeds although one file is missing. The answer for each file is in
    // its status, which starts as 9 so that an untouched entry would be noticed.
    EXPECT_EQ(dll.FileArrayExists_syn(&list), 1);
    EXPECT_EQ(entries[0].status, 1);
    EXPECT_EQ(entries[1].status, 0);

    trace.clear();
    // The obstacle is set up again before each question, since the agent tidies its temporary
    // folder after one.
    block();
    EXPECT_EQ(exists(L"packages/tools/blocked.txt"), DOR_ERROR_UNREACHABLE);
    block();
    // The list's paths come back relative to the cache.
    paths[0] = local.path(L"packages/tools/my app/setup.inf");
    // Assigning a string may move its buffer, so the entries are filled anew with current pointers
    // and not just given a new status.
    entries[0] = {paths[0].data(), 9};
    entries[1] = {paths[2].data(), 9};
    EXPECT_EQ(dll.FileArrayExists_syn(&list), DOR_ERROR_UNREACHABLE);
    EXPECT_TRUE(trace.has(L"could not make way for new regular file: blocked.txt"));
    EXPECT_TRUE(trace.has(L"ERROR Job Rsync Rsync process exited with code Partial transfer due to error"));
    // The exit code is the one that a missing file gives as well. Only rsync's message tells the
    // two apart, and here it speaks of the local copy, so the agent must not claim that the file
    // is absent.
    EXPECT_FALSE(trace.has(L"does not exist"));

    server.stop();
    EXPECT_EQ(exists(L"packages/tools/none"), DOR_ERROR_UNREACHABLE);
}

TEST_F(RsyncDaemonTest, FetchesTheInventoryConfigurationAndAnAdditionalFile)
{
    // With rsync as the sole protocol, a success cannot come from the share.
    config.protocols = {server.entry()};
    reload();
    depot.write({{L"invconfig/sub/scan.xml", "<scan/>"}, {L"additional/sub/a.txt", "a"}});

    EXPECT_EQ(runJob(dll.GetInvConfig).state, DOR_JOB_SUCCEEDED);
    EXPECT_EQ(local.read(L"invconfig/sub/scan.xml"), "<scan/>");

    // The name is given relative to the folder for additional files, and the reported path must
    // include the level "sub" below the local one.
    const JobStatusInfo status = runJob(dll.GetAdditionalFile, L"sub\\a.txt");
    EXPECT_EQ(status.resultPath, local.path(L"additional/sub/a.txt"));
    EXPECT_EQ(status.filesTotal, 1u);
    EXPECT_EQ(local.read(L"additional/sub/a.txt"), "a");
}
} // namespace
