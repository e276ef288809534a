/*
 * Runs the agent's DLL against local HTTP servers and checks the answers, the trace and the files
 * left on disk. A test fills the depot and the local folder, puts protocol entries into the
 * configuration through startWith or reload, and then calls the DLL. Several failures look alike
 * from outside, so the trace tells them apart, while the local file shows whether an old copy was
 * kept, replaced or deleted.
 */
#include "support/AgentTest.h"
#include "support/HttpDepot.h"

#include <wininet.h>

namespace
{
using HttpAgent = AgentTest;

TEST_F(HttpAgent, RefusesACertificateThatItCannotTrust)
{
    // The two copies differ, so reading "old" at the end proves that neither server's file got
    // through.
    local.write(L"dds/site.dds", "old");
    depot.write(L"dds/site.dds", "new");
    const HttpDepot unknown(depot, Certificate::UnknownAuthority);
    const HttpDepot wrongName(depot, Certificate::WrongName);
    startWith({unknown.entry(), wrongName.entry()});

    EXPECT_EQ(getDds(), 0);
    EXPECT_EQ(trace.count(L"ERROR Job Http ComJobHttp::downloadFile HttpOpenRequest failed"), 4u);
    // WinINet uses this code for a certificate whose host name does not match, so it belongs to
    // the wrongName server.
    EXPECT_TRUE(trace.has(L"Error " + std::to_wstring(ERROR_INTERNET_SEC_CERT_CN_INVALID)));
    EXPECT_EQ(local.read(L"dds/site.dds"), "old");
}

TEST_F(HttpAgent, DeletesAFileThatTheDepotLacksWhenTheJobAsksForThat)
{
    local.write(L"uservalues/corp/anna.ini", "old");
    const HttpDepot server(depot);
    startWith({server.entry()});

    wchar_t path[MAX_PATH];
    // The call returns 0 here and also in the next test, where the file stays. The return value
    // therefore cannot show the deletion, and the file itself is checked.
    EXPECT_EQ(dll.GetVar_syn(L"anna", L"corp", path, MAX_PATH), 0);
    EXPECT_FALSE(local.exists(L"uservalues/corp/anna.ini"));
    EXPECT_TRUE(trace.hasInOrder({L"ERROR Job Http ComJobHttp HttpEndRequest status 404",
                                  L"ERROR Job Http ComJobHttp::downloadFile HttpOpenRequest failed"}));
}

TEST_F(HttpAgent, KeepsSuchAFileAfterAWrongPasswordAndWithADeadServer)
{
    local.write(L"uservalues/corp/anna.ini", "old");
    // An empty password file accepts no account, so nginx answers 401 although the depot is
    // readable.
    const Nginx otherAccounts(
        {.root = depot, .login = false, .directives = "auth_basic depot; auth_basic_user_file /dev/null;"});
    startWith({EntryFor(L"HTTP", L"", {{L"Port", std::to_wstring(otherAccounts.port())}}),
               EntryFor(L"HTTP", L"", {{L"Port", std::to_wstring(FreePort())}})});

    wchar_t path[MAX_PATH];
    EXPECT_EQ(dll.GetVar_syn(L"anna", L"corp", path, MAX_PATH), 0);
    EXPECT_EQ(local.read(L"uservalues/corp/anna.ini"), "old");
    EXPECT_TRUE(trace.has(L"ERROR Job Http ComJobHttp HttpEndRequest status 401"));
    EXPECT_EQ(trace.count(L"ERROR Job Http ComJobHttp::downloadFile HttpOpenRequest failed"), 3u);
}

TEST_F(HttpAgent, AnswersNoToAFileQuestionOnlyWhenTheServerSaysItHasNoSuchFile)
{
    depot.write(L"packages/app/setup.inf", "x");
    const HttpDepot server(depot);
    const Nginx otherAccounts(
        {.root = depot, .login = false, .directives = "auth_basic depot; auth_basic_user_file /dev/null;"});
    // Each question replaces the whole protocol list with one entry, so no second protocol can
    // hide what the first one made of the answer.
    const auto ask = [&](const ProtocolEntry& entry, const wchar_t* file) {
        config.protocols = {entry};
        reload();
        return dll.FileExists_syn(local.path(std::wstring(L"packages/app/") + file).c_str());
    };
    startWith({server.entry()});

    EXPECT_EQ(ask(server.entry(), L"setup.inf"), 1);
    EXPECT_EQ(ask(server.entry(), L"other.inf"), 0);
    // setup.inf does exist in this depot. A plain 0 would be a wrong answer, so a refused login
    // has to come back as unreachable.
    EXPECT_EQ(ask(EntryFor(L"HTTP", L"", {{L"Port", std::to_wstring(otherAccounts.port())}}), L"setup.inf"),
              DOR_ERROR_UNREACHABLE);
    EXPECT_EQ(ask(EntryFor(L"HTTP", L"", {{L"Port", std::to_wstring(FreePort())}}), L"setup.inf"),
              DOR_ERROR_UNREACHABLE);
}

TEST_F(HttpAgent, LeavesAFileExistsListToTheNextProtocol)
{
    depot.write(L"packages/app/setup.inf", "x");
    const Nginx server({.root = depot, .directives = "autoindex on;"});
    startWith({EntryFor(L"HTTP", L"", {{L"Port", std::to_wstring(server.port())}}), ShareEntryFor(depot)});

    std::wstring path = local.path(L"packages/app/setup.inf");
    // The status starts as 9, which is neither yes nor no, so the 1 found later must have been
    // written by the call.
    FileExistEntry entry{path.data(), 9};
    FileExistStruct list{1, &entry};
    EXPECT_EQ(dll.FileArrayExists_syn(&list), 1);
    EXPECT_EQ(entry.status, 1);
    EXPECT_TRUE(trace.has(L"Transport Http starting"));
}

TEST_F(HttpAgent, ComparesACachedPackageWithItsCheckFile)
{
    depot.write(L"packages/app/setup.inf", "one");
    const HttpDepot server(depot);
    start();
    ASSERT_EQ(getPackage(L"app").state, DOR_JOB_SUCCEEDED);
    // The package is already cached when HTTP becomes the sole protocol, so what follows is a
    // comparison and not a first download.
    config.protocols = {server.entry()};
    reload();

    PackageJobRequest request = packageRequest(L"app");
    const std::wstring checkFile = local.path(L"packages/app/setup.inf");
    EXPECT_EQ(dll.PackageCached_syn(&request, checkFile.c_str(), 0), 1);
    // Both contents are three bytes long, so a comparison of sizes alone would still answer 1.
    depot.write(L"packages/app/setup.inf", "two");
    EXPECT_EQ(dll.PackageCached_syn(&request, checkFile.c_str(), 0), 0);
}
} // namespace
