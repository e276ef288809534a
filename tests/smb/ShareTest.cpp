// The transport over shares as a host sees it, beyond what all transports promise.

#include "jobs/cache/PoolView.h"
#include "smb/LoggedOnUser.h"
#include "support/AgentTest.h"
#include "support/ShareDepot.h"

namespace
{
class ShareTest : public AgentTest
{
protected:
    void startWithTokens()
    {
        config.protocols[0].parameters[L"TokenDir"] = pool.sharePath();
        start();
    }

    int32_t getVariables(const wchar_t* domain)
    {
        wchar_t path[MAX_PATH];
        return dll.GetVar_syn(L"bob", domain, path, MAX_PATH);
    }

    static auto searchesFail(DWORD error)
    {
        return REPLACE_IMPORT(FindFirstFileW, [error](auto real, const wchar_t* path, auto entry) {
            SetLastError(error);
            return std::wstring_view(path).starts_with(L"\\\\") ? INVALID_HANDLE_VALUE : real(path, entry);
        });
    }

    ShareDepot share{depot};
    const Folder pool = depot / L"pool";
    const Tree freeToken{{L"Token001.tok", ""}};
};

TEST_F(ShareTest, ReportsWhatAPackageDownloadDid)
{
    const std::wstring deep = L"deep/" + std::wstring(150, L'a') + L"/" + std::wstring(150, L'b');
    const Tree package{{L"setup.inf", "12345"}, {deep, "123"}, {L"same.txt", "12"}};
    (depot / L"packages/app").write(package);
    local.write(L"packages/app/same.txt", "12");
    start();

    const JobStatusInfo status = getPackage(L"app");
    EXPECT_EQ(status.state, DOR_JOB_SUCCEEDED);
    EXPECT_TRUE((local / L"packages/app").tree() == package);
    EXPECT_EQ(local.time(L"packages/app/setup.inf"), SomeTime);
    EXPECT_EQ(status.filesTotal, 4u);
    EXPECT_EQ(status.filesDone, 4u);
    EXPECT_EQ(status.bytesTotal, 10u);
    EXPECT_EQ(status.bytesDone, 8u);
    EXPECT_STREQ(status.protocol, L"SMB");
    EXPECT_STREQ(status.depotServer, L"127.0.0.1");
    EXPECT_THAT(trace.linesWith(L"Successfully downloaded").back(), testing::EndsWith(L"setup.inf"));
}

TEST_F(ShareTest, HoldsATokenAndDiskSpaceDuringAPackageAndGivesThemBackOnEveryPath)
{
    pool.write(freeToken);
    depot.write(L"packages/app/big.bin", Bytes(4'000'000));
    local.write(L"packages/app/stale.txt", "x");
    config.settings[L"MinFreeDiskSpace"] = L"1";
    startWithTokens();
    const auto hasReserved = [](int64_t bytes) {
        return std::ranges::count(PoolView().entries(), std::pair(GetCurrentProcessId(), bytes)) == 1;
    };
    const auto endsAs = [&](int32_t state, const JobStatusInfo& status) {
        return status.state == state && pool.tree() == freeToken && hasReserved(0);
    };

    EXPECT_TRUE(endsAs(DOR_JOB_FAILED, getPackage(L"unknown")));
    {
        const auto noDisk = FAIL_IMPORT(GetDiskFreeSpaceExW, FALSE, ERROR_NOT_READY);
        const JobStatusInfo status = getPackage(L"app");
        EXPECT_TRUE(endsAs(DOR_JOB_FAILED, status));
        EXPECT_EQ(status.errorCode, DOR_ERROR_DISK_SPACE);
    }

    share.line.trickleAfter(10'000);
    const GUID job = startPackage(L"app");
    ASSERT_TRUE(Eventually([&] { return share.line.isTrickling(); }));
    EXPECT_FALSE(pool.exists(L"Token001.tok"));
    EXPECT_TRUE(hasReserved(4'000'000));
    dll.CancelJob(&job);
    EXPECT_TRUE(endsAs(DOR_JOB_CANCELLED, finish(job)));

    share.line.recover();
    share.line.breakOffAfter(10'000);
    EXPECT_TRUE(endsAs(DOR_JOB_FAILED, getPackage(L"app")));
    EXPECT_TRUE(local.exists(L"packages/app/stale.txt"));

    share.line.recover();
    EXPECT_TRUE(endsAs(DOR_JOB_SUCCEEDED, getPackage(L"app")));
}

TEST_F(ShareTest, ThrottlesAPackageByPausingAfterItsBlocks)
{
    config.common[L"Throttling"] = L"1";
    depot.write(L"packages/app/a.bin", Bytes(1000));
    start();
    share.line.trickleAfter(0);
    std::atomic<DWORD> pause = 0;
    std::atomic<DWORD> reader = 0;
    const auto reads = REPLACE_IMPORT(ReadFile, [&](auto real, auto... arguments) {
        reader = GetCurrentThreadId();
        return real(arguments...);
    });
    const auto waits = REPLACE_IMPORT(WaitForSingleObject, [&](auto real, HANDLE object, DWORD time) {
        if (reader != GetCurrentThreadId())
            return real(object, time);
        reader = 0;
        pause = time;
        return real(object, 0);
    });

    EXPECT_EQ(getPackage(L"app").state, DOR_JOB_SUCCEEDED);
    EXPECT_THAT(pause.load(), testing::AllOf(testing::Gt(500u), testing::Ne(INFINITE)));
}

TEST_F(ShareTest, FetchesNoPackageWithoutAToken)
{
    pool.write(freeToken);
    depot.write(L"packages/app/setup.inf", "x");
    startWithTokens();
    pool.remove(L"Token001.tok");

    const JobStatusInfo status = getPackage(L"app");
    EXPECT_EQ(status.state, DOR_JOB_FAILED);
    EXPECT_EQ(status.errorCode, DOR_ERROR_NO_TOKEN);
    EXPECT_FALSE(local.exists(L"packages/app/setup.inf"));
}

TEST_F(ShareTest, MeasuresTheLineBeforeAPackageAndRefusesOneThatIsTooSlow)
{
    config.common[L"MinBandwidth"] = L"1";
    depot.write({{L"additional/BandwidthCheck.Low", Bytes(16'384)},
                 {L"additional/BandwidthCheck.High", Bytes(65'536)},
                 {L"packages/fast/setup.inf", "x"},
                 {L"packages/slow/setup.inf", "x"}});
    start();
    EXPECT_EQ(getPackage(L"fast").state, DOR_JOB_SUCCEEDED);
    EXPECT_TRUE(trace.has(L"higher than the recommended 1 Kbits/sec."));

    // The line trickles at 100 KB a second, far below this.
    config.common[L"MinBandwidth"] = L"5000";
    reload();
    share.line.trickleAfter(0);
    EXPECT_EQ(getPackage(L"slow").errorCode, DOR_ERROR_BANDWIDTH);
    EXPECT_FALSE(local.exists(L"packages/slow/setup.inf"));
}

TEST_F(ShareTest, DeletesALocalFileOnlyWhenTheShareSaysItHasNone)
{
    const Folder here = local / L"uservalues";
    const Tree files{{L"CORP/bob.ini", "x"}, {L"LAB/bob.ini", "x"}, {L"OLD/bob.ini", "x"}};
    depot.makeFolder(L"uservalues/CORP");
    here.write(files);
    start();

    for (const DWORD error : {ERROR_NETNAME_DELETED, ERROR_ACCESS_DENIED})
    {
        const auto failing = searchesFail(error);
        EXPECT_NE(getVariables(L"CORP"), 1);
        EXPECT_EQ(here.tree(), files);
    }

    EXPECT_NE(getVariables(L"CORP"), 1);
    EXPECT_NE(getVariables(L"LAB"), 1);
    depot.remove(L"uservalues");
    EXPECT_NE(getVariables(L"OLD"), 1);
    EXPECT_EQ(here.tree(), (Tree{{L"CORP/", ""}, {L"LAB/", ""}, {L"OLD/bob.ini", "x"}}));
}

TEST_F(ShareTest, AFileExistsQuestionFailsAsUnaskedWhenTheShareIsLost)
{
    start();
    const std::wstring missing = local.path(L"packages/none/setup.inf");
    const auto ask = [&] {
        std::wstring path = missing;
        FileExistEntry entry{path.data()};
        FileExistStruct list{1, &entry};
        return dll.FileArrayExists_syn(&list);
    };

    EXPECT_EQ(ask(), 1);
    EXPECT_EQ(dll.FileExists_syn(missing.c_str()), 0);
    const std::wstring answer = L"INFO  none\\setup.inf  does not exist";
    EXPECT_TRUE(trace.has(answer));
    trace.clear();

    const auto lost = searchesFail(ERROR_NETNAME_DELETED);
    EXPECT_EQ(ask(), DOR_ERROR_UNREACHABLE);
    EXPECT_EQ(dll.FileExists_syn(missing.c_str()), DOR_ERROR_UNREACHABLE);
    // An entry that was not asked about has no answer to trace.
    EXPECT_TRUE(trace.has(L"ERROR  Job FileExist_syn failed"));
    EXPECT_FALSE(trace.has(answer));
}

TEST_F(ShareTest, AFolderThatCannotBeListedLeavesTheLocalOneAlone)
{
    local.write(L"invconfig/scan.xml", "x");
    start();
    const auto lost = searchesFail(ERROR_NETNAME_DELETED);

    EXPECT_EQ(runJob(dll.GetInvConfig).state, DOR_JOB_FAILED);
    EXPECT_TRUE(local.exists(L"invconfig/scan.xml"));
}

TEST_F(ShareTest, AnUploadMakesItsFoldersAndReplacesTheOldFile)
{
    start();
    for (const std::string content : {"the first", "second"})
    {
        local.write(L"logs/pc/today/agent.log", content);
        EXPECT_EQ(dll.PutLog_syn(L"pc\\today\\agent.log"), 1);
        EXPECT_EQ(depot.read(L"logs/pc/today/agent.log"), content);
    }
}

TEST_F(ShareTest, AnswersPermissionsForEachFileAndAsAWholeLikeTheLast)
{
    LoggedOnUser user;
    user.setRights(L"open", L"(A;;FR;;;" + user.sid + L")");
    user.setRights(L"shut", L"(A;;FR;;;BU)");
    depot.write({{L"packages/app/open", ""}, {L"packages/app/shut", ""}});
    start();

    EXPECT_EQ(dll.GetReadOnFile_syn(L"app", L"app\\open", user.name.c_str(), nullptr), 1);
    EXPECT_EQ(dll.GetReadOnFile_syn(L"app", L"app\\shut", user.name.c_str(), nullptr), 0);
    EXPECT_EQ(dll.GetReadOnFile_syn(L"app", L"app\\open", L"SYSTEM", L"NT AUTHORITY"), 0);
    EXPECT_TRUE(trace.has(L"No explorer.exe process found for NT AUTHORITY\\SYSTEM"));

    wchar_t open[] = L"app\\open";
    wchar_t shut[] = L"app\\shut";
    FilePermEntry entries[] = {{L"app", open}, {L"app", shut}};
    GetFilesPermStruct list{2, user.name.c_str(), user.domain.c_str(), 0, entries};
    EXPECT_EQ(dll.CheckPermArray_syn(&list), 0);
    EXPECT_EQ(entries[0].result, 1);
    EXPECT_EQ(entries[1].result, 0);
    std::swap(entries[0], entries[1]);
    EXPECT_EQ(dll.CheckPermArray_syn(&list), 1);
}

TEST_F(ShareTest, OpensReadsWritesAndClosesARemoteFile)
{
    // All tests share this folder, so the file is named after this test's scratch folder.
    const Folder tokens{L"C:\\scratch\\Ostrale$\\Tokens"};
    const std::wstring name = Scratch().sharePath() + L".txt";
    tokens.makeFolder();
    start();
    int32_t handle = 0;
    const auto open = [&] {
        return dll.OpenRemoteFile_syn(name.c_str(), 600, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, 0,
                                      &handle);
    };
    const auto read = [&] {
        wchar_t text[40];
        return dll.ReadRemoteFile_syn(handle, text, 40) == 1 ? std::wstring(text) : L"(failed)";
    };

    ASSERT_EQ(open(), 1);
    EXPECT_EQ(read(), L"");
    EXPECT_EQ(dll.WriteRemoteFile_syn(handle, L"a longer text"), 1);
    EXPECT_EQ(dll.WriteRemoteFile_syn(handle, L"abc"), 1);
    EXPECT_EQ(read(), L"abc");
    EXPECT_EQ(dll.CloseRemoteFile_syn(handle), 1);
    EXPECT_EQ(tokens.read(name), std::string("abc\0", 4));
    {
        const UniqueHandle otherAgent = tokens.lock(name, 0);
        EXPECT_NE(open(), 1);
        EXPECT_EQ(notifications.all().back().status.errorCode, ERROR_SHARING_VIOLATION);
    }
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(read(), L"abc");
    tokens.remove(name);
}

TEST_F(ShareTest, TheShutdownClosesTheSessionsUnlessTheHostKeepsThem)
{
    for (const int32_t keep : {0, 2, 1})
    {
        dll.KeepSMBConnectionsOpen(keep);
        start();
        getDds();
        const auto sessions = network.sessions();
        ASSERT_TRUE(sessions.contains(L"\\\\127.0.0.1\\" + depot.sharePath(L"dds")));

        dll.DeinitDorComDll();
        EXPECT_EQ(network.sessions(), keep == 1 ? sessions : std::set<std::wstring>());
    }
    EXPECT_EQ(trace.count(L"Starting ConnScheduleThread"), 3u);
}
TEST_F(ShareTest, AHostThatExitsWithoutAShutdownMakesNoNetworkCallAtTheExit)
{
    // The library's objects are then destroyed under the loader lock, where a call to a server that does not
    // answer would hold up the end of the process.
    const auto exitWithASession = [&] {
        start();
        getDds();
        const auto closes = REPLACE_IMPORT(WNetCancelConnection2W, [](auto...) -> DWORD {
            TerminateProcess(GetCurrentProcess(), 3);
            return NO_ERROR;
        });
        ExitProcess(network.sessions().empty() ? 4 : 0);
    };
    EXPECT_EXIT(exitWithASession(), testing::ExitedWithCode(0), "");
}
} // namespace
