// The protocol entries of docs/configuration.md, each with the folders and settings written there and only
// its port chosen here, against real servers. The servers serve the scratch folder, in which the depot lies
// as "depot", so that the entries' folders "depot/dds" and so on name the depot's own.

#include "support/AgentTest.h"
#include "support/BitsDepot.h"
#include "support/FtpDepot.h"

namespace
{
class DocumentedEntry : public AgentTest
{
protected:
    /// The entry as written, on the port of the server that serves the scratch folder.
    static ProtocolEntry documented(const wchar_t* type, Parameters parameters, const DepotServer& server)
    {
        parameters[L"Port"] = server.entry().parameters.at(L"Port");
        return {type, std::move(parameters)};
    }
};

TEST_F(DocumentedEntry, HttpFetchesTheCommandsAndChecksAFileOfAPackage)
{
    depot.write(L"dds/site.dds", "commands");
    depot.write(L"packages/Editor/setup.inf", "[Setup]");
    const HttpDepot server(Scratch());
    startWith({documented(
        L"HTTP", {{L"RemoteDirDDS", L"depot/dds"}, {L"RemoteDirPackage", L"depot/packages"}}, server)});

    EXPECT_EQ(getDds(), 1);
    EXPECT_EQ(local.read(L"dds/site.dds"), "commands");
    EXPECT_EQ(dll.FileExists_syn(local.path(L"packages/Editor/setup.inf").c_str()), 1);
    EXPECT_EQ(dll.FileExists_syn(local.path(L"packages/Editor/none.inf").c_str()), 0);
}

TEST_F(DocumentedEntry, FtpFetchesTheCommandsAndAnAdditionalFileAndTakesALog)
{
    depot.write(L"dds/site.dds", "commands");
    depot.write(L"additional/tool.cfg", "tool");
    depot.makeFolder(L"logs");
    local.write(L"logs/agent.log", "log");
    const FtpDepot server(Scratch());
    startWith({documented(L"FTP",
                          {{L"RemoteDirAdditionalFiles", L"depot/additional"},
                           {L"RemoteDirLog", L"depot/logs"},
                           {L"RemoteDirDDS", L"depot/dds"}},
                          server)});

    EXPECT_EQ(getDds(), 1);
    EXPECT_EQ(local.read(L"dds/site.dds"), "commands");
    wchar_t path[MAX_PATH];
    EXPECT_EQ(dll.GetAdditionalFile_syn(L"tool.cfg", path, MAX_PATH), 1);
    EXPECT_EQ(local.read(L"additional/tool.cfg"), "tool");
    EXPECT_EQ(dll.PutLog_syn(L"agent.log"), 1);
    EXPECT_EQ(depot.read(L"logs/agent.log"), "log");
}

TEST_F(DocumentedEntry, BitsFetchesAPackageAndTheAdditionalFilesThatTheShareLists)
{
    const Tree package{{L"setup.inf", "[Setup]"}, {L"bin/tool.exe", Bytes(50'000)}};
    (depot / L"packages/Editor").write(package);
    depot.write(L"additional/tool.cfg", "tool");
    const BitsDepot server(Scratch());
    startWith({documented(L"BITS",
                          {{L"RemoteDirPackage", L"depot/packages"},
                           {L"RemoteDirAdditionalFiles", L"depot/additional"},
                           {L"RemoteDirLog", L"depot/logs"},
                           {L"RetryPeriod", L"3"}},
                          server),
               ShareEntryFor(depot)});

    const JobStatusInfo status = getPackage(L"Editor");
    EXPECT_EQ(status.state, DOR_JOB_SUCCEEDED);
    EXPECT_STREQ(status.protocol, L"BITS");
    EXPECT_TRUE((local / L"packages/Editor").tree() == package);

    const uint64_t before = server.line.bytesSent();
    EXPECT_EQ(dll.GetAdditionalFiles_syn(nullptr), 1);
    EXPECT_EQ(local.read(L"additional/tool.cfg"), "tool");
    EXPECT_GT(server.line.bytesSent(), before);
}
} // namespace
