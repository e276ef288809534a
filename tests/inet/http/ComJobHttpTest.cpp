#include "inet/http/ComJobHttp.h"

#include "inet/Attempt.h"
#include "support/HttpDepot.h"
#include "support/UnitTest.h"
#include "support/Waiting.h"

namespace
{
/// Gives every request the same answer, and then closes the connection.
class CannedServer
{
public:
    explicit CannedServer(const std::string& answer)
        : server_([answer](SOCKET client) {
              std::string request;
              for (char byte; !request.ends_with("\r\n\r\n") && recv(client, &byte, 1, 0) == 1;)
                  request += byte;
              SendAll(client, answer);
          })
    {
    }

    uint16_t port() const { return server_.port(); }

private:
    TcpServer server_;
};

class HttpJob : public UnitTest
{
protected:
    /// A job for the file "site.dds", unless `further` names another.
    Attempt<ComJobHttp> attempt(JobType type, uint16_t port, Parameters further = {},
                                JobKind kind = JobKind::Single) const
    {
        further.insert({{L"Port", std::to_wstring(port)},
                        {JobKey::ConfigFile, L"3"},
                        {JobKey::LocalDir, local.path()},
                        {JobKey::LocalFileName, L"site.dds"},
                        {JobKey::RemoteFileName, L"site.dds"}});
        return {type, kind, EntryFor(L"HTTP", L""), further};
    }

    const Folder local = scratch / L"agent";
    const Folder depot{scratch.makeFolder(L"depot")};
};

TEST_F(HttpJob, ReportsADownloadInItsStatusAndItsLines)
{
    depot.write(L"dds/site.dds", Bytes(50'000));
    const Nginx server({.root = depot});

    auto job = attempt(JobType::ConfigFile, server.port());
    ASSERT_TRUE(job.run());
    job.transport.reset();

    const JobStatusInfo status = job.status();
    EXPECT_EQ(std::tuple(status.filesTotal, status.filesDone, status.bytesTotal, status.bytesDone),
              std::tuple(1u, 1u, 50'000u, 50'000u));
    EXPECT_STREQ(status.protocol, L"HTTP");
    EXPECT_EQ(status.resultPath, local.path(L"site.dds"));
    EXPECT_THAT(trace.lines(),
                testing::ElementsAre(L"INFO Job Http Transport Http starting",
                                     L"INFO Job Http Transport Http Remote connecting",
                                     L"INFO Peer remote http Try to connect to 127.0.0.1 with user agent",
                                     L"INFO Job Http Transport Http Remote connected",
                                     L"INFO Job Http ComJobHttp HttpEndRequest status 200",
                                     L"INFO Job Http Transport Http transfer successful",
                                     L"INFO Job Http Transport Http Remote disconnecting",
                                     L"INFO Peer remote http Disconnecting from 127.0.0.1",
                                     L"INFO Job Http Transport Http destroying"));
}

TEST_F(HttpJob, ReplacesTheFileOnlyByAWholeAnswer)
{
    const std::pair<std::string, const char*> cases[] = {
        {"200 OK\r\nConnection: close\r\n\r\nnew", "new"},
        {"200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nn\r\n2\r\new\r\n0\r\n\r\n", "new"},
        {"201 Created\r\nContent-Length: 3\r\n\r\nnew", "new"},
        {"200 OK\r\nContent-Length: 0\r\n\r\n", ""},
        {"200 OK\r\nContent-Length: 4\r\n\r\nnew", nullptr},
        {"200 OK\r\nContent-Length: 4294967299\r\n\r\nnew", nullptr},
        {"206 Partial Content\r\nContent-Length: 3\r\n\r\nnew", nullptr},
        {"500 Error\r\nContent-Length: 3\r\n\r\nnew", nullptr},
    };
    for (const auto& [answer, content] : cases)
    {
        SCOPED_TRACE(answer);
        local.write(L"site.dds", "old");
        const CannedServer server("HTTP/1.1 " + answer);

        EXPECT_EQ(attempt(JobType::ConfigFile, server.port(), {{JobKey::DeleteIfNotExist, L"true"}}).run(),
                  content != nullptr);
        EXPECT_EQ(local.tree(), (Tree{{L"site.dds", content ? content : "old"}}));
    }
}

TEST_F(HttpJob, FailsWhenAnAnswerWithoutALengthEndsInAnError)
{
    local.write(L"site.dds", "old");
    const CannedServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nnew");
    const auto reset = REPLACE_IMPORT(
        InternetReadFile, [](auto real, HINTERNET request, void* block, DWORD size, DWORD* count) {
            return real(request, block, size, count) && *count > 0;
        });

    EXPECT_FALSE(attempt(JobType::ConfigFile, server.port()).run());
    EXPECT_EQ(local.tree(), (Tree{{L"site.dds", "old"}}));
}

TEST_F(HttpJob, EncodesNamesButNotTheConfiguredFolder)
{
    const std::wstring odd = L"a #?%41+\u00fc";
    const std::string encoded = "a%20%23%3F%2541%2B%C3%BC";
    const std::tuple<JobType, Parameters, std::string> cases[] = {
        {JobType::FileExists, {{JobKey::RemoteFileName, L"d\\" + odd}}, "/pkg/my%20sub/d/" + encoded},
        {JobType::FileExists,
         {{JobKey::RemoteFileName, L"a\r\nHost: b"}},
         "/pkg/my%20sub/a%0D%0AHost%3A%20b"},
        {JobType::FileCheck, {{JobKey::SearchDir, L"s\\" + odd}}, "/pkg/my%20sub/s/" + encoded + "/site.dds"},
        {JobType::Package, {{JobKey::PackagePath, L"app #2"}}, "/pkg/my%20sub/app%20%232/site.dds"},
        {JobType::ConfigFile,
         {{JobKey::ConfigFile, L"4"}, {JobKey::Domainname, L"corp#1"}},
         "/uservalues/corp%231/site.dds"},
    };
    const Nginx server({.root = depot, .login = false, .directives = "return 200 found;"});

    std::vector<std::string> expected;
    for (auto [type, parameters, path] : cases)
    {
        parameters[L"RemoteDirPackage"] = L"pkg\\my%20sub";
        EXPECT_TRUE(attempt(type, server.port(), parameters).run());
        expected.push_back("GET " + path + " 200");
    }
    ASSERT_TRUE(Eventually([&] { return server.requests().size() >= expected.size(); }));
    EXPECT_EQ(server.requests(), expected);
    EXPECT_EQ(local.tree(), (Tree{{L"site.dds", "found"}, {L"app #2/site.dds", "found"}}));
}

TEST_F(HttpJob, RefusesListsWithoutARequest)
{
    const auto noRequest = REPLACE_IMPORT(HttpOpenRequestW, [](auto...) {
        ADD_FAILURE();
        return nullptr;
    });

    EXPECT_FALSE(attempt(JobType::FileExists, 80, {}, JobKind::List).run());
    EXPECT_FALSE(attempt(JobType::Package, 80, {}, JobKind::List).run());
    EXPECT_TRUE(trace.has(L"ERROR Job Http COM_TASK_SYNC not implemented"));
}

TEST_F(HttpJob, UploadsByPut)
{
    const Nginx server({.root = depot, .login = false});
    for (const size_t size : {100'000, 0})
    {
        // The server answers 201 only for a file that is new.
        depot.remove(L"logs");
        local.write(L"site.dds", Bytes(size));

        auto job = attempt(JobType::LogUpload, server.port());
        EXPECT_TRUE(job.run());
        EXPECT_TRUE(depot.read(L"logs/site.dds") == Bytes(size));
        EXPECT_EQ(std::tuple(job.status().filesDone, job.status().bytesDone), std::tuple(1u, size));
    }
}

TEST_F(HttpJob, FailsAnUploadThatDoesNotArriveWhole)
{
    const Nginx server({.root = depot, .login = false, .directives = "location /closed { return 403; }"});
    const auto failsWith = [&](const std::wstring& line, const Parameters& parameters = {}) {
        EXPECT_FALSE(attempt(JobType::LogUpload, server.port(), parameters).run());
        EXPECT_TRUE(trace.has(L"ERROR Job Http " + line));
        trace.clear();
    };

    failsWith(L"ComJobHttp::uploadFile could not open file " + local.path(L"site.dds"));
    local.write(L"site.dds", "log");
    failsWith(L"ComJobHttp HttpEndRequest status 403", {{L"RemoteDirLog", L"closed"}});
    failsWith(L"ComJobHttp::uploadFile HttpSendRequest failed error",
              {{L"Port", std::to_wstring(FreePort())}});
    {
        const auto broken = FAIL_IMPORT(InternetWriteFile, FALSE, ERROR_INTERNET_CONNECTION_RESET);
        failsWith(L"ComJobHttp::uploadFile HttpEndRequest failed error 12031");
    }
    const auto huge = REPLACE_IMPORT(GetFileSizeEx, [](auto, HANDLE, LARGE_INTEGER* size) {
        size->QuadPart = 0x1'0000'0003;
        return TRUE;
    });
    failsWith(L"ComJobHttp::uploadFile HttpSendRequest failed error");
    EXPECT_FALSE(depot.exists(L"logs"));
}
} // namespace
