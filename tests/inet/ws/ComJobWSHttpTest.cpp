// One attempt of the transport against the test depot: the frame, WinINet's failures, and the jobs that no
// export makes.

#include "inet/ws/ComJobWSHttp.h"
#include "support/UnitTest.h"
#include "support/WebServiceDepot.h"

#include <psapi.h>

namespace
{
using namespace std::string_literals;
using Reply = WebServiceDepot::Reply;

class WsTransport : public UnitTest
{
protected:
    ComJobDescription describe(JobType type, JobKind kind = JobKind::Single, const wchar_t* name = L"a.bin")
    {
        ComJobDescription description(type, kind);
        description.setParameter(JobKey::Servername, L"127.0.0.1");
        description.setParameter(L"Port", server.port());
        description.setParameter(JobKey::LocalDir, local.path());
        description.setParameter(JobKey::LocalFileName, name);
        description.setParameter(JobKey::RemoteFileName, name);
        description.resolveCredentials();
        return description;
    }

    bool run(ComJobDescription description)
    {
        trace.clear();
        monitor.reset();
        ComJobWSHttp job({id, description, monitor, control});
        const bool succeeded = job.run();
        lastError = job.lastError;
        failureClass = job.failureClass;
        return succeeded;
    }

    bool checkServer() { return run(describe(JobType::ServerCheck, JobKind::ServerCheck)); }
    bool fetchFile() { return run(describe(JobType::Package)); }
    bool fetchAdditionalFiles() { return run(describe(JobType::AdditionalFiles, JobKind::List)); }

    void spoil(const std::function<void(Reply&)>& change)
    {
        server.tamper([=](const auto&, Reply& reply) { change(reply); });
    }

    const Folder local{scratch.makeFolder(L"local")};
    const Folder depot{scratch.makeFolder(L"depot")};
    const GUID id{};
    ComJobMonitor monitor;
    JobControl control;
    std::wstring lastError;
    FailureClass failureClass = FailureClass::None;
    WebServiceDepot server{depot};
};

TEST_F(WsTransport, FramesItsRequests)
{
    EXPECT_TRUE(checkServer());
    EXPECT_TRUE(trace.hasInOrder({L"INFO Job WebService Starting job WSHttp",
                                  L"Transport WSHttp Remote connecting", L"Transport WSHttp Remote connected",
                                  L"Job WSHttp transfers successfully", L"Job WSHttp Remote disconnecting",
                                  L"Disconnecting from 127.0.0.1", L"Destroying job WSHttp"}));
    EXPECT_EQ(server.requests(WebService::CheckService).at(0).header,
              "\xAB\x4D\7\0\xFF\xFF\xFF\xFF\0\0\0\0"s);

    EXPECT_FALSE(run(describe(JobType::FileExists, JobKind::Single, L"ab")));
    EXPECT_EQ(lastError, L"No such file");
    EXPECT_EQ(server.requests(WebService::CheckFile).at(0).header,
              "\xAB\x4D\x0A\0"s + Wire(calcChecksum("ab\0"s)) + "\3\0\0\0"s);
}

TEST_F(WsTransport, JudgesAnAnswerByItsFrame)
{
    const struct
    {
        std::function<void(Reply&)> change;
        bool succeeds;
        std::wstring error;
    } cases[] = {
        {[](Reply& reply) { reply.magic = "\x4D\xAB"; }, true},
        {[](Reply& reply) { reply.body = "abc", reply.checksum = 0x3B670131; }, true},
        {[](Reply& reply) { reply.body = "abc", reply.checksum = 0x3B670130; }, false},
        {[](Reply& reply) { reply.magic = "\xAB\x4D"; }, false, L"Web Service not available"},
        {[](Reply& reply) { reply.magic = "\x4D"; }, false, L"InternetReadFile: expected 12 bytes, got 11"},
        {[](Reply& reply) { reply.status = 0; }, false},
        {[](Reply& reply) { reply.status = 2, reply.body = "Busy\0rest"s; }, false, L"Busy"},
        {[](Reply& reply) { reply.status = 2, reply.body = "Busy", reply.checksum = 0; }, false},
        {[](Reply& reply) { reply.httpStatus = 500; }, false, L"HttpEndRequest failed, HTTP Status 500"},
    };
    for (const auto& [change, succeeds, error] : cases)
    {
        spoil(change);
        EXPECT_EQ(checkServer(), succeeds) << error;
        EXPECT_EQ(lastError, error);
        EXPECT_EQ(monitor.errorCode, JobErrorCode::None);
    }
}

TEST_F(WsTransport, TakesNoMemoryForALengthThatIsOnlyClaimed)
{
    spoil([](Reply& reply) { reply.body = "abc", reply.length = 0xF000'0000; });

    EXPECT_FALSE(checkServer());
    EXPECT_THAT(lastError, testing::StartsWith(L"InternetReadFile failed"));
    PROCESS_MEMORY_COUNTERS memory{};
    ASSERT_TRUE(K32GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory));
    EXPECT_LT(memory.PeakWorkingSetSize, 1'000'000'000u);

    const auto noMemory = REPLACE_IMPORT(InternetReadFile, [](auto...) -> BOOL { throw std::bad_alloc(); });
    EXPECT_FALSE(checkServer());
    EXPECT_TRUE(trace.hasInOrder({L"bad_alloc", L"Disconnecting from"}));
}

TEST_F(WsTransport, AssemblesAnAnswerFromShortReads)
{
    depot.write(L"additional/a.bin", "some content");
    const auto dribble = REPLACE_IMPORT(
        InternetReadFile, [](auto real, HINTERNET request, void* block, DWORD size, DWORD* count) {
            return real(request, block, std::min<DWORD>(size, 5), count);
        });

    EXPECT_TRUE(fetchAdditionalFiles());
    EXPECT_EQ(local.read(L"a.bin"), "some content");
}

TEST_F(WsTransport, StreamsAFileThroughOneBufferWhateverTimeTheLocalOneHas)
{
    const std::string content = Bytes(2 * 32786 + 10);
    depot.write(L"packages/a.bin", content);
    local.write(L"a.bin", "old", 0);
    std::set<const void*> buffers;
    std::vector<DWORD> sizes;
    const auto spy =
        REPLACE_IMPORT(WriteFile, [&](auto real, HANDLE file, const void* block, DWORD size, auto... rest) {
            buffers.insert(block);
            sizes.push_back(size);
            return real(file, block, size, rest...);
        });

    EXPECT_TRUE(fetchFile());
    EXPECT_TRUE(local.read(L"a.bin") == content);
    EXPECT_EQ(server.requests(WebService::GetFile).at(0).body, "\1a.bin\0"s);
    EXPECT_EQ(buffers.size(), 1u);
    EXPECT_THAT(sizes, testing::Each(testing::Le(32786u)));
    EXPECT_EQ(monitor.bytesDone, content.size());
}

TEST_F(WsTransport, ADownloadThatIsNotWhollyInPlaceFails)
{
    depot.write(L"packages/a.bin", Bytes(40'000));
    local.write(L"a.bin", "old");

    for (const uint32_t length : {0, 100, 39'999, 40'001})
    {
        spoil([=](Reply& reply) { reply.length = length; });
        EXPECT_FALSE(fetchFile()) << length;
    }
    server.tamper(nullptr);
    {
        const auto diskFull = FAIL_IMPORT(WriteFile, FALSE, ERROR_DISK_FULL);
        EXPECT_FALSE(fetchFile());
    }
    const UniqueHandle inUse = local.lock(L"a.bin");
    EXPECT_FALSE(fetchFile());
    EXPECT_EQ(local.tree(), (Tree{{L"a.bin", "old"}}));
}

TEST_F(WsTransport, ResumesAtAnOffsetThatCountsAsDone)
{
    depot.write(L"additional/a.bin", Bytes(200'000));
    spoil([](Reply& reply) {
        if (reply.file)
            reply.length = 200'000, reply.fileBytes = 100'000;
    });
    ASSERT_FALSE(fetchAdditionalFiles());
    server.tamper(nullptr);

    EXPECT_TRUE(fetchAdditionalFiles());
    EXPECT_EQ(server.requests(WebService::GetFile).at(1).body,
              "\0\\a.bin\0"s + Wire<int64_t>(100'000 - 32786));
    EXPECT_EQ(monitor.bytesDone, 200'000 + 4 + ListRecord("a.bin", 0).size());
}

TEST_F(WsTransport, PausesForTheThrottle)
{
    depot.write(L"packages/a.bin", Bytes(30'000));
    server.line.trickleAfter(0);
    DWORD paused = 0;
    const auto noWait =
        REPLACE_IMPORT(WaitForSingleObject, [&](auto real, HANDLE object, DWORD milliseconds) {
            if (object != control.cancelled().get())
                return real(object, milliseconds);
            paused += milliseconds;
            return DWORD{WAIT_TIMEOUT};
        });
    ComJobDescription description = describe(JobType::Package);
    description.setParameter(JobKey::Throttling, 1);

    EXPECT_TRUE(run(description));
    EXPECT_GT(paused, 0u);
}

TEST_F(WsTransport, AsksForNothingWhenAnEarlierAttemptLeftTheWholeFile)
{
    depot.write(L"additional/a.bin", "new");
    local.write(L"a.bin", "old", SomeTime - 60);
    UniqueHandle inUse = local.lock(L"a.bin");
    ASSERT_FALSE(fetchAdditionalFiles());
    inUse.reset();

    EXPECT_TRUE(fetchAdditionalFiles());
    EXPECT_EQ(local.tree(), (Tree{{L"a.bin", "new"}}));
    EXPECT_EQ(server.requests(WebService::GetFile).size(), 1u);
}

TEST_F(WsTransport, AWalkThatIsCancelledBetweenTwoFilesFails)
{
    depot.write({{L"additional/a.bin", "a"}, {L"additional/b.bin", "b"}});
    const auto cancel = REPLACE_IMPORT(MoveFileExW, [&](auto real, auto... arguments) {
        control.cancel();
        return real(arguments...);
    });

    EXPECT_FALSE(fetchAdditionalFiles());
    EXPECT_EQ(local.tree().size(), 1u);

    EXPECT_FALSE(checkServer());
    EXPECT_FALSE(trace.has(L"connecting"));
}

TEST_F(WsTransport, SendsARequestAtMostFourTimes)
{
    int demands = 0;
    const auto login = REPLACE_IMPORT(HttpEndRequestW, [&](auto real, auto... arguments) {
        const BOOL ended = real(arguments...);
        SetLastError(ERROR_INTERNET_FORCE_RETRY);
        return ended && demands-- <= 0;
    });
    local.write(L"a.bin", "log");

    demands = 3;
    EXPECT_TRUE(run(describe(JobType::LogUpload)));
    EXPECT_EQ(server.requests(WebService::PutLog).size(), 4u);

    demands = 9;
    EXPECT_FALSE(run(describe(JobType::LogUpload)));
    EXPECT_EQ(server.requests(WebService::PutLog).size(), 8u);
    EXPECT_EQ(lastError, L"HttpEndRequest failed, error 12032");
}

TEST_F(WsTransport, TellsWhyTheServerWasNotReached)
{
    const auto failure = [&] {
        EXPECT_FALSE(checkServer());
        return std::pair(monitor.errorCode.load(), failureClass);
    };

    server.stop();
    EXPECT_EQ(failure(), std::pair(JobErrorCode::Unreachable, FailureClass::None));

    const auto noName = FAIL_IMPORT(HttpSendRequestExW, FALSE, ERROR_INTERNET_NAME_NOT_RESOLVED);
    EXPECT_EQ(failure(), std::pair(JobErrorCode::NameNotFound, FailureClass::None));
    EXPECT_EQ(lastError, L"HttpSendRequestEx failed, error 12007");

    const auto denied = FAIL_IMPORT(InternetConnectW, nullptr, ERROR_ACCESS_DENIED);
    EXPECT_EQ(failure(), std::pair(JobErrorCode::AccessDenied, FailureClass::Connection));

    const auto badName = FAIL_IMPORT(InternetConnectW, nullptr, ERROR_INTERNET_INVALID_URL);
    EXPECT_EQ(failure(), std::pair(JobErrorCode::Unreachable, FailureClass::Connection));
}

TEST_F(WsTransport, SendsNothingForATextThatCannotBeMadeNarrow)
{
    EXPECT_FALSE(run(describe(JobType::FileExists, JobKind::Single, L"a\u4e2d.bin")));
    EXPECT_TRUE(trace.hasInOrder({L"Could not convert a\u4e2d.bin", L"PrepareData failed "}));
    EXPECT_EQ(server.connectionCount(), 0u);
}

TEST_F(WsTransport, ListsTheAreaOfTheJobForAnotherProtocol)
{
    depot.write(
        {{L"additional/a.inf", ""}, {L"additional/z", ""}, {L"packages/app/p", ""}, {L"invconfig/i", ""}});
    const auto names = [&](JobType type, const wchar_t* packagePath) {
        ComJobDescription description = describe(type, JobKind::List);
        description.setParameter(JobKey::PackagePath, packagePath);
        FileList list;
        EXPECT_TRUE(ComJobWSHttp({id, description, monitor, control}).listFiles(list));

        std::wstring joined;
        for (const FileListEntry& entry : list)
            joined += entry.name + L";";
        return joined;
    };

    EXPECT_EQ(names(JobType::AdditionalFiles, L""), L"z;a.inf;");
    EXPECT_EQ(names(JobType::Package, L"app"), L"p;");
    EXPECT_EQ(names(JobType::InventoryConfig, L""), L"i;");
}

TEST_F(WsTransport, PutsTheRemoteFolderInFrontOfSomeNamesOnly)
{
    local.write(L"a.bin", "");
    const std::tuple<JobType, WebService::Command, std::string> cases[] = {
        {JobType::LogUpload, WebService::PutLog, "a.bin\0"s},
        {JobType::FileExists, WebService::CheckFile, "a.bin\0"s},
        {JobType::Package, WebService::GetFile, "\1a.bin\0"s},
        {JobType::AdditionalFiles, WebService::GetFile, "\0a.bin\0"s},
        {JobType::FileCheck, WebService::GetFile, "\1far\\app\\a.bin\0"s},
        {JobType::BandwidthMeasurement, WebService::GetFile, "\0far\\a.bin\0"s},
        {JobType::FilePermission, WebService::CheckPermission, "joe\0dom\0far\\a.bin\0"s},
        {JobType::AdditionalFile, WebService::GetAdditionalFile, "\0far\\a.bin\0"s + Wire(SomeTime)},
    };
    for (const auto& [type, command, body] : cases)
    {
        ComJobDescription description = describe(type);
        for (const wchar_t* key : {L"RemoteDirLog", L"RemoteDirPackage", L"RemoteDirAdditionalFiles"})
            description.setParameter(key, L"far");
        description.setParameter(JobKey::SearchDir, L"app");
        description.setParameter(JobKey::PermUsername, L"joe");
        description.setParameter(JobKey::PermDomainname, L"dom");

        run(description);
        ASSERT_FALSE(server.requests(command).empty());
        EXPECT_EQ(server.requests(command).back().body, body);
    }
}

TEST_F(WsTransport, RefusesJobsThatItCannotCarryOut)
{
    const std::tuple<JobType, JobKind, std::wstring> cases[] = {
        {JobType::Send, JobKind::Single, L"putFile is not yet implemented"},
        {JobType{10}, JobKind::Single, L""},
        {JobType::Package, JobKind::ServerCheck, L""},
        {JobType::ConfigFile, JobKind::Single, L""},
        {JobType::AdditionalFiles, JobKind::ServerCheck, L"Unknown GetAdditionalFiles operation 4"},
        {JobType::FilePermission, JobKind::List, L"GetFilesPermStruct is empty"},
    };
    for (const auto& [type, kind, error] : cases)
    {
        EXPECT_FALSE(run(describe(type, kind)));
        EXPECT_EQ(lastError, error);
    }
    EXPECT_EQ(server.connectionCount(), 0u);
}
} // namespace
