// The web service through the DLL's exports.

#include "support/AgentTest.h"
#include "support/Nginx.h"
#include "support/Relay.h"
#include "support/WebServiceDepot.h"

#include <wininet.h>

namespace
{
using namespace std::string_literals;
using Reply = WebServiceDepot::Reply;
using Request = WebServiceDepot::Request;

class WsAgent : public AgentTest
{
protected:
    WsAgent() { config.protocols = {server.entry()}; }

    Parameters& parameters() { return config.protocols.front().parameters; }

    void putBehindNginx(Certificate certificate)
    {
        front.emplace(NginxOptions{.proxyTo = server.port(), .certificate = certificate, .login = false});
        parameters() = {{L"Port", std::to_wstring(front->port())}, {L"Secure", L"true"}};
    }

    int32_t openRemoteFile()
    {
        int32_t handle = 0;
        EXPECT_EQ(dll.OpenRemoteFile_syn(L"a.txt", 600, GENERIC_READ | GENERIC_WRITE, 0, 0, &handle), 1);
        return handle;
    }

    const Folder here = local / L"packages/app";
    const Folder there = depot / L"packages/app";
    wchar_t text[MAX_PATH]{};
    WebServiceDepot server{depot};
    std::optional<Nginx> front;
};

/// The parameter is the protocol that the job's status names.
class WsScheme : public WsAgent, public testing::WithParamInterface<std::string>
{
protected:
    void SetUp() override
    {
        if (GetParam() == "HTTPS")
            putBehindNginx(Certificate::Trusted);
    }
};

TEST_P(WsScheme, FetchesTheConfigurationFiles)
{
    const Tree files{{L"dds/site.dds", "site"},
                     {L"machineddc/dom/pc.ddc", "commands of pc"},
                     {L"userddc/dom/joe.ddc", "commands of joe"},
                     {L"machinevalues/dom/pc.ini", "values of pc"},
                     {L"uservalues/dom/joe.ini", "values of joe"},
                     {L"dds/next.xml", "<next/>"}};
    depot.write(files, SomeTime + 60);
    start();
    const auto fetched = [&](auto request, auto... arguments) {
        const JobStatusInfo status = runJob(request, arguments...);
        EXPECT_EQ(status.state, DOR_JOB_SUCCEEDED);
        EXPECT_EQ(ToUtf8(status.protocol), GetParam());
        EXPECT_EQ(status.filesDone, 1u);
        return Folder(status.resultPath).read(L"");
    };

    EXPECT_EQ(fetched(dll.GetDDS), "site");
    EXPECT_EQ(fetched(dll.GetDDCComputer, L"pc", L"dom"), "commands of pc");
    EXPECT_EQ(fetched(dll.GetDDCUser, L"joe", L"dom"), "commands of joe");
    EXPECT_EQ(fetched(dll.GetVarComputer, L"pc", L"dom"), "values of pc");
    EXPECT_EQ(fetched(dll.GetVarUser, L"joe", L"dom"), "values of joe");
    EXPECT_EQ(fetched(dll.GetConfig, L"next"), "<next/>");
    EXPECT_FALSE(server.requests(WebService::CheckService).empty());
}

TEST_F(WsAgent, FailsARequestForCommandsOrVariablesThatTheDepotLacksAndDeletesTheCopy)
{
    const std::wstring commands = local.write(L"userddc/site.ddc", "commands of ann");
    const std::wstring values = local.write(L"uservalues/dom/joe.ini", "old values of joe");
    start();

    EXPECT_EQ(dll.GetDDC_syn(L"joe", L"dom", text, MAX_PATH), 0);
    EXPECT_STREQ(text, L"");
    EXPECT_EQ(dll.GetVar_syn(L"joe", L"dom", text, MAX_PATH), 0);
    EXPECT_STREQ(text, L"");
    EXPECT_FALSE(local.exists(L"userddc/site.ddc") || local.exists(L"uservalues/dom/joe.ini"));
    EXPECT_TRUE(trace.hasInOrder(
        {L"Deleting local file " + commands, L"ERROR Job WebService The depot has no file " + commands,
         L"Deleting local file " + values, L"ERROR Job WebService The depot has no file " + values}));

    const JobStatusInfo status = runJob(dll.GetVarComputer, L"pc", L"dom");
    EXPECT_EQ(std::tuple(status.state, status.errorCode), std::tuple(DOR_JOB_FAILED, 0));
    EXPECT_STREQ(status.resultPath, L"");
}

TEST_P(WsScheme, MovesFilesAndFolders)
{
    const Tree package{{L"setup.inf", "[Setup]"}, {L"bin/tool.exe", Bytes(200'000)}};
    there.write(package);
    depot.write(
        {{L"additional/one.txt", "1"}, {L"additional/sub/two.txt", "2"}, {L"invconfig/scan.xml", "s"}});
    local.write({{L"logs/agent.log", Bytes(100'000)}, {L"inventory/pc.xml", "<pc/>"}});
    start();

    EXPECT_EQ(getPackage(L"app").state, DOR_JOB_SUCCEEDED);
    EXPECT_TRUE(here.tree() == package);

    PackageJobRequest request = packageRequest(L"app");
    EXPECT_EQ(dll.PackageCached_syn(&request, here.path(L"setup.inf").c_str(), 0), 1);
    there.write(L"setup.inf", "[Changed]");
    EXPECT_EQ(dll.PackageCached_syn(&request, here.path(L"setup.inf").c_str(), 0), 0);

    EXPECT_EQ(dll.GetAdditionalFile_syn(L"one.txt", text, MAX_PATH), 1);
    EXPECT_EQ(Folder(text).read(L""), "1");
    EXPECT_EQ(dll.GetAdditionalFiles_syn(nullptr), 1);
    EXPECT_EQ(runJob(dll.GetInvConfig).state, DOR_JOB_SUCCEEDED);
    EXPECT_EQ(dll.PutLog_syn(L"agent.log"), 1);
    EXPECT_EQ(dll.SendInvFile_syn(L"pc.xml"), 1);
    for (const wchar_t* folder : {L"additional", L"invconfig", L"logs", L"inventory"})
        EXPECT_TRUE((local / folder).tree() == (depot / folder).tree()) << folder;
}

TEST_P(WsScheme, AnswersQuestions)
{
    there.write(L"setup.inf", "");
    start();

    EXPECT_EQ(dll.FileExists_syn(here.path(L"setup.inf").c_str()), 1);
    EXPECT_EQ(dll.GetReadOnFile_syn(L"app", L"app\\setup.inf", L"joe", L"dom"), 1);
    EXPECT_EQ(dll.GetReadOnFile_syn(L"app", L"app\\setup.inf", WebService::BannedUser, L"dom"), 0);

    std::wstring names[] = {L"app\\setup.inf", L"app\\other.inf"};
    FilePermEntry entries[] = {{L"app", names[0].data(), 9}, {L"app", names[1].data(), 9}};
    GetFilesPermStruct list{2, L"joe", L"dom", 0, entries};
    EXPECT_EQ(dll.CheckPermArray_syn(&list), 1);
    EXPECT_EQ(entries[0].result, 1);
    EXPECT_EQ(entries[1].result, 0);
}

TEST_P(WsScheme, OpensWritesReadsAndClosesARemoteFile)
{
    start();
    const int32_t handle = openRemoteFile();
    EXPECT_EQ(notifications.all().back().status.filesDone, static_cast<uint64_t>(handle));

    EXPECT_EQ(dll.WriteRemoteFile_syn(handle, L"taken"), 1);
    EXPECT_EQ(depot.read(L"Tokens/a.txt"), "taken");
    EXPECT_EQ(dll.ReadRemoteFile_syn(handle, text, MAX_PATH), 1);
    EXPECT_STREQ(text, L"taken");
    EXPECT_EQ(notifications.all().back().status.bytesDone, 5u);
    EXPECT_EQ(dll.CloseRemoteFile_syn(handle), 1);
    EXPECT_EQ(server.requests(WebService::Close).size(), 1u);
}

TEST_F(WsAgent, KeepsTheHandlesOfARemoteFileAnswerThatBreaksOffAfterThem)
{
    start();
    const int32_t handle = openRemoteFile();
    server.tamper([](const Request& request, Reply& reply) {
        if (request.command == WebService::Write)
            reply = {{.body = Wire<int64_t>(99) + Wire<int64_t>(-99) + Wire<int64_t>(5) + Wire(SomeTime)}};
    });
    EXPECT_EQ(dll.WriteRemoteFile_syn(handle, L"taken"), 0);

    server.tamper(nullptr);
    dll.ReadRemoteFile_syn(handle, text, MAX_PATH);
    EXPECT_THAT(server.requests(WebService::Read).at(0).body,
                testing::EndsWith("shared\0"s + Wire<int64_t>(-99) + Wire<int64_t>(99)));
}

TEST_P(WsScheme, MeasuresTheLineBeforeAPackage)
{
    depot.write(L"additional/BandwidthCheck.Low", Bytes(20'000));
    there.write(L"setup.inf", "");
    config.common[L"MinBandwidth"] = L"5000";
    start();
    server.line.trickleAfter(0);

    const JobStatusInfo status = getPackage(L"app");
    EXPECT_EQ(status.state, DOR_JOB_FAILED);
    EXPECT_EQ(status.errorCode, DOR_ERROR_BANDWIDTH);
    EXPECT_TRUE(server.requests(WebService::List).empty());
}

INSTANTIATE_TEST_SUITE_P(, WsScheme, testing::Values("HTTP", "HTTPS"),
                         [](const auto& scheme) { return scheme.param; });

TEST_F(WsAgent, SendsRequestsOnlyToAServerWithAGoodCertificate)
{
    start();
    for (const Certificate certificate : {Certificate::UnknownAuthority, Certificate::WrongName})
    {
        putBehindNginx(certificate);
        reload();
        EXPECT_EQ(getDds(), DOR_ERROR_UNREACHABLE);
    }
    EXPECT_TRUE(server.requests(WebService::Dds).empty());

    putBehindNginx(Certificate::Trusted);
    reload();
    getDds();
    EXPECT_EQ(server.requests(WebService::Dds).size(), 1u);
}

TEST_F(WsAgent, StepsInForADeadShare)
{
    there.write(L"setup.inf", "[Setup]");
    config.protocols = {ShareEntryFor(depot), server.entry()};
    network.refuse(L"127.0.0.1", ERROR_BAD_NETPATH);
    start();

    const JobStatusInfo status = getPackage(L"app");
    EXPECT_EQ(status.state, DOR_JOB_SUCCEEDED);
    EXPECT_STREQ(status.protocol, L"HTTP");
    EXPECT_TRUE(trace.has(L"Protocol SMB will be disabled"));
    EXPECT_EQ(here.read(L"setup.inf"), "[Setup]");
}

TEST_F(WsAgent, FetchesOnlyWhatChangedOverOneConnection)
{
    there.write({{L"same", "same"}, {L"new", "new"}, {L"sub/tampered", "right"}});
    here.write({{L"same", "same"}, {L"sub/tampered", "wrong"}});
    parameters()[L"CheckFileHash"] = L"true";
    start();

    const JobStatusInfo status = getPackage(L"app");
    EXPECT_EQ(here.tree(), there.tree());
    EXPECT_EQ(here.time(L"new"), SomeTime);
    EXPECT_EQ(server.requests(WebService::GetFile).size(), 2u);
    EXPECT_LE(server.connectionCount(), 2u);
    EXPECT_EQ(std::tuple(status.filesTotal, status.filesDone, status.bytesTotal), std::tuple(4u, 4u, 12u));
    EXPECT_STREQ(status.depotServer, L"127.0.0.1");
    EXPECT_TRUE(trace.has(L"Files app\\same and " + here.path(L"same") + L" are identical"));
    EXPECT_TRUE(trace.has(L"Download app\\new to " + here.path(L"new") + L" successful"));
}

TEST_F(WsAgent, StopsAtAFailedDownloadAndStillCleansUp)
{
    there.write({{L"a", "1"}, {L"c", "3"}});
    here.write(L"stale", "");
    server.answerWith(WebService::List,
                      Wire(3) + ListRecord("a", 1) + ListRecord("b", 1) + ListRecord("c", 1));
    start();

    const JobStatusInfo status = getPackage(L"app");
    EXPECT_EQ(status.state, DOR_JOB_FAILED);
    EXPECT_EQ(status.filesDone, 1u);
    EXPECT_EQ(here.read(L"a"), "1");
    EXPECT_FALSE(here.exists(L"c") || here.exists(L"stale"));
    EXPECT_TRUE(trace.has(L"ERROR Job WebService Download app\\b to " + here.path(L"b") + L" failed"));
}

TEST_F(WsAgent, CleansUpAfterAWalkThatWasCancelled)
{
    there.write({{L"a", "1"}, {L"b", "2"}});
    here.write({{L"stale", ""}, {L"old/stale", ""}});
    start();
    const Gate firstInPlace;
    const auto held = REPLACE_IMPORT(MoveFileExW, [&](auto real, auto... arguments) {
        firstInPlace.pass();
        return real(arguments...);
    });
    const GUID job = startPackage(L"app");
    ASSERT_TRUE(firstInPlace.waitUntilReached());
    EXPECT_EQ(dll.CancelJob(&job), 1);
    firstInPlace.open();

    EXPECT_EQ(finish(job).state, DOR_JOB_CANCELLED);
    EXPECT_EQ(here.tree(), (Tree{{L"a", "1"}}));
    EXPECT_TRUE(trace.has(L"Delete local directory " + here.path(L"old")));
}

TEST_F(WsAgent, ABadListChangesNothing)
{
    there.write(L"a", "1");
    here.write(L"kept", "kept");
    start();

    for (const std::string& second : {"cut"s, ListRecord("..\\out", 1), ListRecord("C:\\out", 0, 0, true)})
    {
        server.answerWith(WebService::List, Wire(2) + ListRecord("a", 1) + second);
        EXPECT_EQ(getPackage(L"app").state, DOR_JOB_FAILED);
        EXPECT_EQ((local / L"packages").tree(), (Tree{{L"app/kept", "kept"}}));
    }
}

/// A depot that waits for the whole announced request, with a log too long for one chunk, so that its body is
/// written apart from the frame header.
class UnwritableRequest : public WsAgent
{
protected:
    UnwritableRequest() { local.write(L"logs/agent.log", log); }

    /// Whether the call came back before the watchdog had to stop the depot, which ends every wait for it.
    bool inTime(const std::function<void()>& call)
    {
        const Event returned;
        std::atomic<bool> late = false;
        {
            const std::jthread watchdog([&] {
                if (returned.wait(Patience))
                    return;
                late = true;
                server.stop();
            });
            call();
            returned.set();
        }
        return !late;
    }

    /// A request whose body does not fit one chunk goes out as its 12-byte frame header and then its body.
    static ImportReplacement failWritesLongerThan(DWORD longest)
    {
        return REPLACE_IMPORT(InternetWriteFile, [=](auto real, HINTERNET request, const void* data,
                                                     DWORD size, DWORD* written) {
            if (size <= longest)
                return real(request, data, size, written);
            SetLastError(ERROR_INTERNET_TIMEOUT);
            return FALSE;
        });
    }

    const std::string log = Bytes(100'000);
};

TEST_F(UnwritableRequest, WaitsForNoAnswerToARequestThatCouldNotBeWritten)
{
    {
        const auto failing = failWritesLongerThan(0);
        ASSERT_TRUE(inTime([&] { start(); }));
        EXPECT_TRUE(trace.has(L"ERROR Job WebService InternetWriteFile failed "));
        dll.DeinitDorComDll();
    }
    start();
    int32_t putLog = 1;
    int32_t dds = 1;
    {
        const auto failing = failWritesLongerThan(12);
        ASSERT_TRUE(inTime([&] { putLog = dll.PutLog_syn(L"agent.log"); }));
    }
    {
        const auto failing = failWritesLongerThan(0);
        ASSERT_TRUE(inTime([&] { dds = getDds(); }));
    }
    EXPECT_EQ(std::pair(putLog, dds), std::pair(0, 0));
    EXPECT_EQ(trace.count(L"HttpEndRequest failed"), 0u);

    // No half-written connection is left for the next request.
    EXPECT_EQ(dll.PutLog_syn(L"agent.log"), 1);
    EXPECT_TRUE(depot.read(L"logs/agent.log") == log);
}

TEST_F(UnwritableRequest, WaitsForNoAnswerWhenItsTimeOutCannotBeSet)
{
    std::atomic<int> ended = 0;
    const auto counting = REPLACE_IMPORT(HttpEndRequestW, [&](auto real, auto... arguments) {
        ++ended;
        return real(arguments...);
    });
    const auto failing = [](DWORD longest) {
        return std::pair(failWritesLongerThan(longest),
                         FAIL_IMPORT(InternetSetOptionW, FALSE, ERROR_INTERNET_BAD_OPTION_LENGTH));
    };
    // The connection goes with the request that is given up, before its job comes to disconnect.
    static std::atomic<HINTERNET> connection = nullptr;
    std::atomic<int> opened = 0;
    std::atomic<int> closedEarly = 0;
    const auto connecting = REPLACE_IMPORT(InternetConnectW, [&](auto real, auto... arguments) {
        ++opened;
        return connection = real(arguments...);
    });
    const auto closing = REPLACE_IMPORT(InternetCloseHandle, [&](auto real, HINTERNET handle) {
        HINTERNET open = handle;
        if (handle && connection.compare_exchange_strong(open, nullptr) &&
            trace.count(L"Job WSHttp Remote disconnecting") < static_cast<size_t>(opened))
            ++closedEarly;
        return real(handle);
    });

    {
        const auto unwritable = failing(0);
        ASSERT_TRUE(inTime([&] { start(); }));
        EXPECT_TRUE(trace.has(L"ERROR Job WebService InternetWriteFile failed "));
        dll.DeinitDorComDll();
    }
    start();
    int32_t putLog = 1;
    {
        const auto unwritable = failing(12);
        ended = 0;
        ASSERT_TRUE(inTime([&] { putLog = dll.PutLog_syn(L"agent.log"); }));
    }
    EXPECT_EQ(putLog, 0);
    EXPECT_EQ(ended, 0);
    // Those of the server check at the first start and of the log.
    EXPECT_EQ(closedEarly, 2);
    // Under Wine the socket of a request that is closed half-written stays open for the next request, so the
    // next one is not asked for here.
}

TEST_F(WsAgent, SendsARequestAgainWhenTheDepotAsksForAnAccountWhileItIsWritten)
{
    // The depot asks for an account at the first request and breaks its body off; then it takes them all.
    const Event asked;
    std::atomic<int> connections = 0;
    Line passing;
    TcpServer asking([&](SOCKET client) {
        if (connections++ == 0)
        {
            std::string head;
            char block[4096];
            for (int count = 0; head.find("\r\n\r\n") == std::string::npos &&
                                (count = recv(client, block, sizeof block, 0)) > 0;)
                head.append(block, count);
            SendAll(client, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"depot\"\r\n"
                            "Content-Length: 0\r\n\r\n");
            asked.set();
            return;
        }
        const SOCKET depotService = ConnectToLoopback(server.port());
        Forward(client, depotService, passing);
        closesocket(depotService);
    });
    // Where the depot has broken the body off, the write fails once its answer has come.
    std::atomic<bool> broken = false;
    const auto breakOff = REPLACE_IMPORT(InternetWriteFile, [&](auto real, auto... arguments) {
        if (broken.exchange(true))
            return real(arguments...);
        asked.wait(Patience);
        SetLastError(ERROR_INTERNET_CONNECTION_RESET);
        return FALSE;
    });
    // WinINet on Windows answers so when it holds an account for the depot that asks for one.
    const auto login = REPLACE_IMPORT(HttpEndRequestW, [](auto real, HINTERNET request, auto... arguments) {
        if (!real(request, arguments...))
            return FALSE;
        DWORD status = 0;
        DWORD size = sizeof status;
        HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
        if (status != HTTP_STATUS_DENIED)
            return TRUE;
        SetLastError(ERROR_INTERNET_FORCE_RETRY);
        return FALSE;
    });
    local.write(L"logs/agent.log", "log");
    startWith({{L"WSHTTP", {{L"Port", std::to_wstring(asking.port())}}}});

    EXPECT_EQ(dll.PutLog_syn(L"agent.log"), 1);
    EXPECT_EQ(depot.read(L"logs/agent.log"), "log");
    EXPECT_EQ(connections, 2);
    EXPECT_TRUE(trace.has(L"ERROR Job WebService InternetWriteFile failed "));
}

TEST_F(WsAgent, LetsTheServiceJudgeAnAdditionalFileByTimeAndDigest)
{
    depot.write(L"additional/a", "right");
    local.write(L"additional/a", "wrong");
    start();

    EXPECT_EQ(dll.GetAdditionalFile_syn(L"a", text, MAX_PATH), 1);
    EXPECT_EQ((local / L"additional").tree(), (Tree{{L"a", "wrong"}}));

    parameters()[L"CheckFileHash"] = L"true";
    reload();
    EXPECT_EQ(dll.GetAdditionalFile_syn(L"a", text, MAX_PATH), 1);
    EXPECT_EQ(local.read(L"additional/a"), "right");

    EXPECT_EQ(dll.GetAdditionalFile_syn(L"a", text, MAX_PATH), 1);
    EXPECT_EQ(notifications.all().back().status.bytesDone, 0u);
}

TEST_F(WsAgent, ScramblesConfigurationFilesButNotItsOwn)
{
    depot.write({{L"dds/site.dds", "site"}, {L"dds/next.xml", "<next/>"}}, SomeTime + 60);
    parameters()[L"ConfigEncode"] = L"true";
    start();

    EXPECT_EQ(getDds(), 1);
    EXPECT_THAT(local.read(L"dds/site.dds").value(),
                testing::AllOf(testing::StartsWith("*"), testing::SizeIs(6)));
    EXPECT_EQ(dll.GetConfig_syn(L"next", text, MAX_PATH), 1);
    EXPECT_EQ(local.read(L"config/transport.xml"), "<next/>");
}

TEST_F(WsAgent, OnlyARefusalMeansNoInAListOfChecks)
{
    start();
    const auto checkLists = [&] {
        std::wstring paths[] = {local.path(L"outside"), here.path(L"a"), L"app\\a"};
        FileExistEntry files[] = {{paths[0].data()}, {paths[1].data()}};
        FileExistStruct existList{2, files};
        FilePermEntry rights{L"app", paths[2].data()};
        GetFilesPermStruct permissionList{1, L"joe", L"dom", 0, &rights};

        const int32_t permissions = dll.CheckPermArray_syn(&permissionList);
        return std::pair(permissions, dll.FileArrayExists_syn(&existList));
    };

    EXPECT_EQ(checkLists(), std::pair(1, 1));
    EXPECT_EQ(notifications.all().back().status.filesDone, 2u);
    EXPECT_EQ(server.requests(WebService::CheckFile).size(), 1u);

    // A question that the service did not answer must not pass for its no.
    const std::pair<int32_t, int32_t> unanswered(0, DOR_ERROR_UNREACHABLE);
    const std::wstring present = here.path(L"a");
    server.tamper([](const Request&, Reply& reply) { reply.httpStatus = 502; });
    EXPECT_EQ(checkLists(), unanswered);
    EXPECT_EQ(dll.FileExists_syn(present.c_str()), DOR_ERROR_UNREACHABLE);
    server.tamper([](const Request&, Reply& reply) { reply.checksum = 0; });
    EXPECT_EQ(checkLists(), unanswered);
    EXPECT_EQ(dll.FileExists_syn(present.c_str()), DOR_ERROR_UNREACHABLE);

    server.tamper([](const Request&, Reply&) {});
    EXPECT_EQ(dll.FileExists_syn(here.path(L"missing").c_str()), 0);
}

TEST_F(WsAgent, LeavesARemoteFileToTheShareThatOpenedIt)
{
    // The share of the remote files has a fixed name, which all tests would have in common.
    const auto ownShare = REPLACE_IMPORT(CreateFileW, [&](auto real, const wchar_t* path, auto... rest) {
        return real(wcsstr(path, L"Ostrale$") ? depot.path(L"a.txt").c_str() : path, rest...);
    });
    config.protocols = {server.entry(), ShareEntryFor(depot)};
    start();
    server.answerWith(WebService::Open, "");
    const int32_t handle = openRemoteFile();

    EXPECT_EQ(dll.WriteRemoteFile_syn(handle, L"taken"), 1);
    EXPECT_EQ(dll.ReadRemoteFile_syn(handle, text, MAX_PATH), 1);
    EXPECT_STREQ(text, L"taken");
    EXPECT_EQ(dll.CloseRemoteFile_syn(handle), 1);
    for (const auto command : {WebService::Write, WebService::Read, WebService::Close})
        EXPECT_TRUE(server.requests(command).empty());
}
} // namespace
