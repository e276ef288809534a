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
        const Tree package{{L"setup.inf", "[Setup]"}, {L"bin/tool #1.exe", Bytes(100'000)}};
        const Folder here = local / L"packages/app";
        (depot / L"packages/app").write(package);
        here.write(L"stale.txt", "x");
        listers.insert(listers.begin(), server.entry());
        startWith(listers);

        const JobStatusInfo status = getPackage(L"app");
        EXPECT_EQ(status.state, DOR_JOB_SUCCEEDED);
        EXPECT_STREQ(status.protocol, L"BITS");
        EXPECT_TRUE(here.tree() == package);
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
    webService.stop();
    fetchPackageListedBy({ftp.entry(), webService.entry()});
}

TEST_F(BitsService, LeavesAPackageToTheNextProtocolAfterAWrongPassword)
{
    depot.write(L"packages/app/setup.inf", "x");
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

    EXPECT_EQ(getDds(), 0);
    EXPECT_TRUE(trace.has(L"ERROR Job Bits Errornumber 80190194. Remote file http://127.0.0.1:"));

    server.relay.stop();
    EXPECT_EQ(getDds(), DOR_ERROR_UNREACHABLE);
    EXPECT_TRUE(trace.has(L"ERROR Job Bits Server 127.0.0.1, port " + std::to_wstring(server.relay.port()) +
                          L" not available\n"));
}

TEST_F(BitsServiceExclusive, CancelsAJobThatAnEarlierRunLeftInTheQueue)
{
    IBackgroundCopyManager* manager = nullptr;
    IBackgroundCopyJob* leftover = nullptr;
    GUID id{};
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(__uuidof(BackgroundCopyManager), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&manager)),
              S_OK);
    ASSERT_EQ(manager->CreateJob(L"BitsJob41", BG_JOB_TYPE_DOWNLOAD, &id, &leftover), S_OK);
    server.showsQueue = true;
    depot.write(L"dds/site.dds", "new");
    startWith({server.entry()});

    EXPECT_EQ(getDds(), 1);
    BG_JOB_STATE state{};
    EXPECT_EQ(leftover->GetState(&state), S_OK);
    EXPECT_EQ(state, BG_JOB_STATE_CANCELLED);
    leftover->Release();
    manager->Release();
}
} // namespace
