// Jobs through the DLL, Wine's transfer service and a real web server.

#include "support/AgentTest.h"
#include "support/BitsDepot.h"
#include "support/FtpDepot.h"
#include "support/WebServiceDepot.h"

#include <objbase.h>

#include <bits.h>

namespace
{
class BitsService : public AgentTest
{
protected:
    /// `listers` go into the configuration behind the BITS entry.
    void fetchPackageListedBy(std::vector<ProtocolEntry> listers)
    {
        // The file name with a blank and # has to survive both the listing and the address of the
        // download.
        const Tree package{{L"setup.inf", "[Setup]"}, {L"bin/tool #1.exe", Bytes(100'000)}};
        const Folder here = local / L"packages/app";
        (depot / L"packages/app").write(package);
        here.write(L"stale.txt", "x");
        // The BITS entry goes first, so it is the one to transfer, and the listers behind it only
        // supply the list of files.
        listers.insert(listers.begin(), server.entry());
        startWith(listers);

        const JobStatusInfo status = getPackage(L"app");
        EXPECT_EQ(status.state, DOR_JOB_SUCCEEDED);
        EXPECT_STREQ(status.protocol, L"BITS");
        EXPECT_TRUE(here.tree() == package);
        // The exe alone has 100,000 bytes, so the content came over this server's line and not
        // from the lister.
        EXPECT_GT(server.line.bytesSent(), 100'000u);
        EXPECT_EQ(dll.PackageExist(L"app"), 1);
    }

    BitsDepot server{depot};
};

using BitsServiceExclusive = BitsService;

TEST_F(BitsService, FetchesAPackageThatTheShareLists)
{
    fetchPackageListedBy({ShareEntryFor(depot)});
}

TEST_F(BitsService, FetchesAPackageThatTheWebServiceLists)
{
    const WebServiceDepot webService(depot);
    fetchPackageListedBy({webService.entry()});
}

TEST_F(BitsService, FetchesAPackageThatFtpLists)
{
    // A package needs an entry that can measure the line. This one is dead, so it cannot have listed.
    const FtpDepot ftp(depot);
    WebServiceDepot webService(depot);
    // The object still supplies an entry after the stop, but nothing answers at its address.
    webService.stop();
    fetchPackageListedBy({ftp.entry(), webService.entry()});
}

TEST_F(BitsService, LeavesAPackageToTheNextProtocolAfterAWrongPassword)
{
    depot.write(L"packages/app/setup.inf", "x");
    // An empty password file knows no account, so this server refuses the entry's account with
    // 401, which the trace shows as 80190191 (0x191 is 401). The share serves the same depot and
    // can take over.
    const Nginx otherAccounts(
        {.root = depot, .directives = "location / { auth_basic_user_file /dev/null; }"});
    ProtocolEntry entry = server.entry();
    entry.parameters[L"Port"] = std::to_wstring(otherAccounts.port());
    startWith({entry, ShareEntryFor(depot)});

    const JobStatusInfo status = getPackage(L"app");
    EXPECT_EQ(status.state, DOR_JOB_SUCCEEDED);
    EXPECT_STREQ(status.protocol, L"SMB");
    EXPECT_TRUE(trace.has(L"ERROR Job Bits Errornumber 80190191. "));
}

TEST_F(BitsService, TellsAMissingFileFromADeadServer)
{
    startWith({server.entry()});

    // The depot holds no dds file here. A 404, 0x194 in the trace, is an answer from a live server
    // and gives 0, not an error.
    EXPECT_EQ(getDds(), 0);
    EXPECT_TRUE(trace.has(L"ERROR Job Bits Errornumber 80190194. Remote file http://127.0.0.1:"));

    // The client reaches the web server through this relay, so stopping it closes the port that
    // the job tests first.
    server.relay.stop();
    EXPECT_EQ(getDds(), DOR_ERROR_UNREACHABLE);
    EXPECT_TRUE(trace.has(L"ERROR Job Bits Server 127.0.0.1, port " + std::to_wstring(server.relay.port()) +
                          L" not available\n"));
}

// Wine's service takes most other failures of HTTP, such as 403 or 500, for a file with the error page in it.
// Those are scripted with the service's stand-in.
TEST_F(BitsService, AnswersNoToAFileQuestionOnlyWhenTheServerSaysItHasNoSuchFile)
{
    depot.write({{L"packages/app/setup.inf", "x"}, {L"packages/closed/setup.inf", "x"}});
    const Nginx failing(
        {.root = depot, .directives = "location /packages/closed/ { auth_basic_user_file /dev/null; }"});
    ProtocolEntry entry = server.entry();
    entry.parameters[L"Port"] = std::to_wstring(failing.port());
    startWith({entry});
    const auto exists = [&](const wchar_t* file) { return dll.FileExists_syn(local.path(file).c_str()); };

    EXPECT_EQ(exists(L"packages/app/setup.inf"), 1);
    EXPECT_EQ(exists(L"packages/app/other.inf"), 0);
    EXPECT_EQ(exists(L"packages/gone/setup.inf"), 0);
    // A 401 does not say whether the file exists, so the result is neither 1 nor 0 but an error.
    EXPECT_EQ(exists(L"packages/closed/setup.inf"), DOR_ERROR_UNREACHABLE);
    EXPECT_TRUE(trace.has(L"ERROR Job Bits Errornumber 80190191. "));

    // Declared outside ask because the entries hold raw pointers into these strings during the
    // call.
    std::wstring paths[2];
    FileExistEntry entries[2];
    FileExistStruct list{2, entries};
    const auto ask = [&](const wchar_t* first, const wchar_t* second) {
        paths[0] = local.path(first);
        paths[1] = local.path(second);
        entries[0] = {paths[0].data(), 9};
        entries[1] = {paths[1].data(), 9};
        return dll.FileArrayExists_syn(&list);
    };
    EXPECT_EQ(ask(L"packages/app/setup.inf", L"packages/app/other.inf"), 1);
    EXPECT_EQ(entries[0].status, 1);
    EXPECT_EQ(entries[1].status, 0);

    trace.clear();
    // One file without an answer makes the whole call fail, although the first one exists, and
    // nothing may be traced as missing.
    EXPECT_EQ(ask(L"packages/app/setup.inf", L"packages/closed/setup.inf"), DOR_ERROR_UNREACHABLE);
    EXPECT_FALSE(trace.has(L"does not exist"));
}

TEST_F(BitsServiceExclusive, CancelsAJobThatAnEarlierRunLeftInTheQueue)
{
    IBackgroundCopyManager* manager = nullptr;
    IBackgroundCopyJob* leftover = nullptr;
    GUID id{};
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(__uuidof(BackgroundCopyManager), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&manager)),
              S_OK);
    // The prefix BitsJob with a number makes it look like one of the library's own jobs. It is
    // never resumed, so it cannot be transferred and has to be cancelled, not completed.
    ASSERT_EQ(manager->CreateJob(L"BitsJob41", BG_JOB_TYPE_DOWNLOAD, &id, &leftover), S_OK);
    server.showsQueue = true;
    // Gives getDds something to fetch, so that the library connects to the service and cleans up
    // its queue.
    depot.write(L"dds/site.dds", "new");
    startWith({server.entry()});

    EXPECT_EQ(getDds(), 1);
    BG_JOB_STATE state{};
    // The reference held here keeps the job's state readable after the cancel has taken it out of
    // the queue.
    EXPECT_EQ(leftover->GetState(&state), S_OK);
    EXPECT_EQ(state, BG_JOB_STATE_CANCELLED);
    leftover->Release();
    manager->Release();
}
} // namespace
