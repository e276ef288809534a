#include "support/AgentTest.h"
#include "support/DeviceOpens.h"
#include "support/FakeClock.h"
#include "support/PeriodicRounds.h"
#include "support/TestProgram.h"

namespace
{
using testing::IsEmpty;
using testing::UnorderedElementsAre;

class CacheExports : public AgentTest
{
protected:
    CacheExports() { depot.write({{L"packages/Tool/1.0/setup.inf", "one"}, {L"packages/Other/file", ""}}); }

    std::vector<std::wstring> cachedNames()
    {
        wchar_t** names = nullptr;
        const int32_t count = dll.GetCachedItems(&names);
        EXPECT_EQ(names == nullptr, count == 0);

        const std::vector<std::wstring> copies(names, names + count);
        for (int32_t index = 0; index < count; ++index)
            EXPECT_EQ(GlobalFree(names[index]), nullptr);
        GlobalFree(names);
        return copies;
    }
};

TEST_F(CacheExports, ListAndDeleteTheDownloadedPackages)
{
    start();
    EXPECT_THAT(cachedNames(), IsEmpty());
    getPackage(L"Tool\\1.0");
    getPackage(L"Other");
    getPackage(L"Missing");
    EXPECT_THAT(cachedNames(), UnorderedElementsAre(L"Tool\\1.0", L"Other"));

    EXPECT_EQ(dll.DeletePackage(L"Tool\\1.0"), 1);
    EXPECT_EQ(dll.DeletePackage(L"Tool\\1.0"), 0);
    EXPECT_EQ(dll.PackageExist(L"Tool\\1.0"), 0);
    EXPECT_EQ(dll.PackageExist(L"Other"), 1);
    EXPECT_EQ((local / L"packages").tree(), (Tree{{L"Other/file", ""}}));
}

TEST_F(CacheExports, OnlyAPackageMarkedAsInstalledMakesRoom)
{
    start();
    getPackage(L"Tool\\1.0");
    getPackage(L"Other");
    dll.MarkPackageAsInstalled(L"Other");

    depot.write(L"packages/Third/file", "");
    config.settings[L"MinFreeDiskSpace"] = L"1000000000000000000";
    reload();
    EXPECT_EQ(getPackage(L"Third").errorCode, DOR_ERROR_DISK_SPACE);
    EXPECT_THAT(cachedNames(), UnorderedElementsAre(L"Tool\\1.0"));
}

// rsync writes the listed names itself, so these can lie in a package's folder as plain files.
TEST_F(CacheExports, DeletesAndPurgesFilesThatBearTheNameOfADevice)
{
    start();
    getPackage(L"Tool\\1.0");
    getPackage(L"Other");
    local.write({{L"packages/Tool/1.0/COM1.log", "x"},
                 {L"packages/Tool/1.0/sub/lpt1.inf", "x"},
                 {L"packages/Other/aux.h", "x"},
                 {L"packages/Other/prn/nul.txt", "x"}});
    const DeviceOpens devices;

    EXPECT_EQ(dll.DeletePackage(L"Tool\\1.0"), 1);
    EXPECT_FALSE(local.exists(L"packages/Tool"));

    dll.MarkPackageAsInstalled(L"Other");
    depot.write(L"packages/Third/file", "");
    config.settings[L"MinFreeDiskSpace"] = L"1000000000000000000";
    reload();
    EXPECT_EQ(getPackage(L"Third").errorCode, DOR_ERROR_DISK_SPACE);
    EXPECT_THAT(cachedNames(), IsEmpty());
    EXPECT_EQ((local / L"packages").tree(), Tree{});
    EXPECT_THAT(devices.paths(), IsEmpty());
}

/// Runs a round of the cache's expiry when the test says so. The share's session schedule has the same
/// period, so a round may be the schedule's instead.
class ExpiringCache : public CacheExports
{
protected:
    FakeClock clock;
    PeriodicRounds rounds{60'000};
};

TEST_F(ExpiringCache, ExpiresFilesThatBearTheNameOfADevice)
{
    start();
    PackageJobRequest request = packageRequest(L"Other");
    request.expirationTime = 60;
    ASSERT_EQ(dll.GetPackage(&request), 1);
    ASSERT_EQ(finish(request.jobId).state, DOR_JOB_SUCCEEDED);
    local.write({{L"packages/Other/COM1.log", "x"}, {L"packages/Other/sub/aux", "x"}});
    const DeviceOpens devices;

    clock.advance(61);
    EXPECT_TRUE(Eventually([&] { return rounds.runOne() && !local.exists(L"packages/Other"); }));
    EXPECT_EQ(dll.PackageExist(L"Other"), 0);
    EXPECT_THAT(devices.paths(), IsEmpty());
}

TEST_F(CacheExports, APackageIsCurrentWhileItsCheckFileEqualsTheDepots)
{
    // The host spells the cache folder its own way, and the configuration has a closing backslash.
    config.common[L"LocalDirPackage"] = local.path(L"PACKAGES") + L"\\";
    start();
    const std::wstring folder = local.path(L"packages/Tool/1.0");
    const std::wstring checkFile = folder + L"\\setup.inf";
    PackageJobRequest request = packageRequest(folder.c_str());

    EXPECT_EQ(dll.PackageCached_syn(&request, checkFile.c_str(), 0), 0);
    EXPECT_THAT(notifications.all(), IsEmpty());
    getPackage(folder.c_str());

    EXPECT_EQ(dll.PackageCached_syn(&request, checkFile.c_str(), 5), 1);
    EXPECT_THAT((Scratch() / L"temp/DorvaneTransport").tree(), IsEmpty());

    depot.write(L"packages/Tool/1.0/setup.inf", "two", SomeTime + 60);
    network.refuse(L"127.0.0.1", ERROR_BAD_NETPATH);
    EXPECT_EQ(dll.PackageCached_syn(&request, checkFile.c_str(), 5), 1);
    EXPECT_EQ(request.forceDownload, 0);

    network.refuse(L"127.0.0.1", NO_ERROR);
    EXPECT_EQ(dll.PackageCached_syn(&request, checkFile.c_str(), 5), 0);
    EXPECT_EQ(request.forceDownload, 1);
    EXPECT_EQ(finish(request.jobId).state, DOR_JOB_SUCCEEDED);
    EXPECT_EQ(notifications.all().back().userData, 5);
    EXPECT_EQ(local.read(L"packages/Tool/1.0/setup.inf"), "two");

    EXPECT_EQ(dll.PackageCached_syn(&request, L"C:\\elsewhere\\setup.inf", 5), 0);
    EXPECT_TRUE(trace.has(
        L"ERROR  CheckFile must be a part of the package. CheckFile C:\\elsewhere\\setup.inf. Package "));
}

TEST_F(CacheExports, APackageLeavesTheCacheBeforeItsFolderChanges)
{
    depot.write({{L"packages/App/a.txt", "one"}, {L"packages/App/b.txt", "one"}});
    start();
    getPackage(L"App");
    getPackage(L"App");
    EXPECT_EQ(trace.count(L"Withdraw"), 0u) << "An unchanged package stays in the cache all the time";

    depot.write({{L"packages/App/a.txt", "two"}, {L"packages/App/b.txt", "two"}}, SomeTime + 60);
    {
        // It stops for good once its download has put a file in place, and is killed here.
        const TestProgram host(L"PackageHost.exe", L'"' + writeConfig() + L"\" App");
        ASSERT_TRUE(Eventually([&] { return local.read(L"packages/App/a.txt") == "two"; }));
    }
    EXPECT_EQ(local.read(L"packages/App/b.txt"), "one");
    EXPECT_EQ(dll.PackageExist(L"App"), 0);
    // The host can still clear away what the broken update left.
    EXPECT_EQ(dll.DeletePackage(L"App"), 1);
    EXPECT_FALSE(local.exists(L"packages/App"));

    EXPECT_EQ(getPackage(L"App").state, DOR_JOB_SUCCEEDED);
    EXPECT_EQ(dll.PackageExist(L"App"), 1);
}

TEST_F(CacheExports, AHostHearsOfAPackageOnceItIsCatalogued)
{
    start();
    std::vector<int32_t> cachedWhenHeard;
    notifications.onEach([&](const Notification& each) {
        if (each.status.state == DOR_JOB_SUCCEEDED)
            cachedWhenHeard.push_back(dll.PackageExist(L"Other"));
    });
    getPackage(L"Other");

    const auto noItem =
        REPLACE_IMPORT(RegCreateKeyExW, [](auto real, HKEY parent, const wchar_t* path, auto... rest) {
            return std::wstring_view(path).find(L"CACHE\\Items\\") == std::wstring_view::npos
                       ? real(parent, path, rest...)
                       : LSTATUS{ERROR_ACCESS_DENIED};
        });
    depot.write(L"packages/Other/file", "new", SomeTime + 60);
    EXPECT_EQ(getPackage(L"Other").state, DOR_JOB_SUCCEEDED);
    EXPECT_THAT(cachedWhenHeard, testing::ElementsAre(1, 0));
    EXPECT_THAT(trace.linesWith(L" done, but its package Other is not catalogued"),
                testing::ElementsAre(testing::StartsWith(L"ERROR Job Manager Job ")));
}

TEST_F(CacheExports, APackageGetsTheLifetimeOfItsRequest)
{
    config.settings[L"CacheItemExpiration"] = L"500";
    start();
    const FakeClock clock;
    const std::wstring items = L"SOFTWARE\\HALVORAN\\ComManager\\CACHE\\Items";

    for (const auto& [requested, expected] :
         {std::pair<int64_t, int64_t>{0, 0}, {60, clock.now() + 60}, {-1, clock.now() + 500}})
    {
        PackageJobRequest request = packageRequest(L"Other");
        request.expirationTime = requested;
        ASSERT_EQ(dll.GetPackage(&request), 1);
        finish(request.jobId);

        const std::wstring item = items + L"\\" + registry.subkeys(items).at(0);
        EXPECT_EQ(registry.getNumber(item, L"ExpirationTime"), expected);
        EXPECT_EQ(registry.getString(item, L"DepotServer"), L"127.0.0.1");
    }
}
} // namespace
