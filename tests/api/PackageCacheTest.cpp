#include "support/AgentTest.h"
#include "support/DeviceOpens.h"
#include "support/FakeClock.h"
#include "support/PeriodicRounds.h"
#include "support/TestProgram.h"

#include <atomic>
#include <thread>

namespace
{
using testing::IsEmpty;
using testing::UnorderedElementsAre;

const std::wstring ItemsKey = L"SOFTWARE\\HALVORAN\\ComManager\\CACHE\\Items";
/// Every write of an item sets these.
const std::vector<std::wstring> ItemValues = {L"Name",        L"Path",    L"ExpirationTime", L"DownloadTime",
                                              L"DepotServer", L"Version", L"Revision"};

class CacheExports : public AgentTest
{
protected:
    CacheExports() { depot.write({{L"packages/Tool/1.0/setup.inf", "one"}, {L"packages/Other/file", ""}}); }

    std::vector<std::wstring> cachedNames()
    {
        wchar_t** names = nullptr;
        const int32_t count = dll.GetCachedItems(&names);
        EXPECT_EQ(names == nullptr, count == 0);

        std::vector<std::wstring> copies(names, names + count);
        for (int32_t index = 0; index < count; ++index)
            EXPECT_EQ(GlobalFree(names[index]), nullptr);
        GlobalFree(names);
        return copies;
    }

    /// The keys of the catalogue that bear this name, and whether each holds every value of an item.
    std::vector<std::pair<std::wstring, bool>> itemKeysOf(const std::wstring& name) const
    {
        std::vector<std::pair<std::wstring, bool>> keys;
        for (const std::wstring& subkey : registry.subkeys(ItemsKey))
        {
            const std::wstring key = std::wstring(ItemsKey).append(L"\\").append(subkey);
            if (registry.getString(key, L"Name") != name)
                continue;

            const bool whole = std::ranges::all_of(ItemValues, [&](const std::wstring& value) {
                return registry.getString(key, value) || registry.getNumber(key, value);
            });
            keys.emplace_back(key, whole && !registry.getNumber(key, L"Withdrawn"));
        }
        return keys;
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

// rsync writes the listed names itself, so these can lie in a package's folder as plain files: names of
// devices, and names that a plain path would take without the dots and blanks at their end.
TEST_F(CacheExports, DeletesAndPurgesFilesThatAPlainPathWouldMiss)
{
    start();
    getPackage(L"Tool\\1.0");
    getPackage(L"Other");
    local.write({{L"packages/Tool/1.0/COM1.log", "x"},
                 {L"packages/Tool/1.0/sub/lpt1.inf", "x"},
                 {L"packages/Tool/1.0/plain.", "x"},
                 {L"packages/Tool/1.0/PRN.", "x"},
                 {L"packages/Tool/1.0/setup.inf.", "x"},
                 {L"packages/Tool/1.0/dir./a", "x"},
                 {L"packages/Other/aux.h", "x"},
                 {L"packages/Other/prn/nul.txt", "x"},
                 {L"packages/Other/plain ", "x"},
                 {L"packages/Other/COM1 ", "x"},
                 {L"packages/Other/CON./b", "x"},
                 {L"packages/Other/hollow /", ""}});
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

TEST_F(ExpiringCache, ExpiresFilesThatAPlainPathWouldMiss)
{
    start();
    PackageJobRequest request = packageRequest(L"Other");
    request.expirationTime = 60;
    ASSERT_EQ(dll.GetPackage(&request), 1);
    ASSERT_EQ(finish(request.jobId).state, DOR_JOB_SUCCEEDED);
    local.write({{L"packages/Other/COM1.log", "x"},
                 {L"packages/Other/sub/aux", "x"},
                 {L"packages/Other/plain.", "x"},
                 {L"packages/Other/COM1 ", "x"},
                 {L"packages/Other/dir./a", "x"}});
    const DeviceOpens devices;

    clock.advance(61);
    EXPECT_TRUE(Eventually([&] { return rounds.runOne() && !local.exists(L"packages/Other"); }));
    EXPECT_EQ(dll.PackageExist(L"Other"), 0);
    EXPECT_THAT(devices.paths(), IsEmpty());
}

TEST_F(ExpiringCache, ADownloadDuringWhichItsPackageIsDeletedFailsAndCataloguesNothing)
{
    const struct
    {
        const char* what;
        bool changesFiles;
        bool byExpiry;
    } cases[] = {{"unchanged, deleted", false, false},
                 {"changed, deleted", true, false},
                 {"unchanged, expired", false, true}};
    start();
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.what);
        depot.write({{L"packages/App/a.txt", "one"}, {L"packages/App/b.txt", "one"}}, SomeTime);
        PackageJobRequest request = packageRequest(L"App");
        request.expirationTime = 60;
        ASSERT_EQ(dll.GetPackage(&request), 1);
        ASSERT_EQ(finish(request.jobId).state, DOR_JOB_SUCCEEDED);
        if (each.changesFiles)
            depot.write({{L"packages/App/a.txt", "two"}, {L"packages/App/b.txt", "two"}}, SomeTime + 60);

        // The download is held once it has dealt with a.txt, as it looks at the local b.txt.
        const Gate atSecondFile;
        std::atomic<bool> held = false;
        const std::wstring secondFile = local.path(L"packages/App/b.txt");
        const auto opens = REPLACE_IMPORT(CreateFileW, [&](auto real, const wchar_t* path, auto... rest) {
            if (std::wstring_view(path).ends_with(secondFile) && !held.exchange(true))
                atSecondFile.pass();
            return real(path, rest...);
        });
        const GUID update = startPackage(L"App");
        ASSERT_TRUE(atSecondFile.waitUntilReached());
        EXPECT_EQ(trace.count(L"Withdraw Item App"), each.changesFiles ? 1u : 0u);
        if (each.byExpiry)
        {
            clock.advance(61);
            EXPECT_TRUE(Eventually([&] { return rounds.runOne() && !local.exists(L"packages/App"); }));
        }
        else
        {
            EXPECT_EQ(dll.DeletePackage(L"App"), 1);
        }
        EXPECT_FALSE(local.exists(L"packages/App/a.txt"));
        atSecondFile.open();

        const JobStatusInfo status = finish(update);
        EXPECT_EQ(status.state, DOR_JOB_FAILED);
        EXPECT_EQ(status.errorCode, 0);
        EXPECT_EQ(notifications.all().back().status.state, DOR_JOB_FAILED);
        EXPECT_EQ(dll.PackageExist(L"App"), 0);
        EXPECT_THAT(cachedNames(), IsEmpty());
        EXPECT_THAT(trace.linesWith(L" failed: the folder of package App was deleted while it downloaded"),
                    testing::ElementsAre(testing::StartsWith(L"ERROR Job Manager Job ")));

        // The next download fetches the package whole.
        EXPECT_EQ(getPackage(L"App").state, DOR_JOB_SUCCEEDED);
        EXPECT_EQ(dll.PackageExist(L"App"), 1);
        EXPECT_TRUE(local.exists(L"packages/App/a.txt"));
        EXPECT_EQ(dll.DeletePackage(L"App"), 1);
        trace.clear();
    }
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

TEST_F(CacheExports, TwoHostsThatCatalogueOnePackageAtOnceLeaveOneItem)
{
    // The other host holds its catalogue write of the package once it has begun, while this one catalogues
    // the package too, as far as it can go.
    const std::wstring events = L"CacheExports" + std::to_wstring(GetCurrentProcessId());
    const UniqueHandle begun(CreateEventW(nullptr, TRUE, FALSE, (events + L"Begun").c_str()));
    const UniqueHandle goOn(CreateEventW(nullptr, TRUE, FALSE, (events + L"GoOn").c_str()));
    std::atomic<HANDLE> cacheMutex = nullptr;
    const auto made =
        REPLACE_IMPORT(CreateMutexW, [&](auto real, auto security, BOOL owned, const wchar_t* name) {
            const HANDLE mutex = real(security, owned, name);
            if (name && std::wstring_view(name) == L"DorvaneTransportCacheMutex")
                cacheMutex = mutex;
            return mutex;
        });
    start();
    getPackage(L"Other");

    const TestProgram otherHost(L"PackageHost.exe",
                                L'"' + writeConfig() + L"\" Other " + events + L"Begun " + events + L"GoOn");
    ASSERT_EQ(WaitForSingleObject(begun.get(), Patience), WAIT_OBJECT_0);
    Event settled;
    const auto waits = REPLACE_IMPORT(WaitForSingleObject, [&](auto real, HANDLE handle, DWORD time) {
        if (handle == cacheMutex && time == INFINITE)
            settled.set();
        return real(handle, time);
    });
    const GUID update = startPackage(L"Other");
    std::thread finishing([&] {
        EXPECT_EQ(finish(update).state, DOR_JOB_SUCCEEDED);
        settled.set();
    });
    EXPECT_TRUE(settled.wait(Patience));
    SetEvent(goOn.get());
    finishing.join();

    const auto whole = [&] {
        return std::ranges::all_of(itemKeysOf(L"Other"), [](const auto& key) { return key.second; });
    };
    ASSERT_TRUE(Eventually(whole));
    EXPECT_EQ(itemKeysOf(L"Other").size(), 1u);
    EXPECT_THAT(cachedNames(), testing::ElementsAre(L"Other"));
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

TEST_F(CacheExports, AFailedCatalogueWriteLeavesTheOldItemOrAWithdrawnOne)
{
    start();
    // The write's calls are those that the thread which creates the new item's key makes from then on.
    std::atomic<bool> armed = false;
    std::atomic<DWORD> writer = 0;
    int failing = 0;
    int calls = 0;
    const auto failsNow = [&] { return armed && GetCurrentThreadId() == writer && calls++ == failing; };
    const auto create =
        REPLACE_IMPORT(RegCreateKeyExW, [&](auto real, HKEY parent, const wchar_t* path, auto... rest) {
            if (armed && std::wstring_view(path).find(L"CACHE\\Items\\") != std::wstring_view::npos)
            {
                writer = GetCurrentThreadId();
                calls = 0;
            }
            return failsNow() ? LSTATUS{ERROR_ACCESS_DENIED} : real(parent, path, rest...);
        });
    const auto set = REPLACE_IMPORT(RegSetValueExW, [&](auto real, auto... arguments) {
        return failsNow() ? LSTATUS{ERROR_ACCESS_DENIED} : real(arguments...);
    });
    const auto deleteValue = REPLACE_IMPORT(RegDeleteValueW, [&](auto real, auto... arguments) {
        return failsNow() ? LSTATUS{ERROR_ACCESS_DENIED} : real(arguments...);
    });
    const auto deleteKey = REPLACE_IMPORT(RegDeleteKeyW, [&](auto real, auto... arguments) {
        return failsNow() ? LSTATUS{ERROR_ACCESS_DENIED} : real(arguments...);
    });

    // An update that leaves the files as they are does not withdraw the package, one that changes them does.
    for (const bool changesFiles : {false, true})
    {
        for (failing = 0;; ++failing)
        {
            SCOPED_TRACE(testing::Message()
                         << "files changed " << changesFiles << ", failing call " << failing);
            depot.write(L"packages/Other/file", "old", SomeTime);
            ASSERT_EQ(getPackage(L"Other").state, DOR_JOB_SUCCEEDED);
            if (changesFiles)
                depot.write(L"packages/Other/file", "new", SomeTime + 60);

            const size_t failedBefore = trace.count(L"done, but its package Other is not catalogued");
            armed = true;
            EXPECT_EQ(getPackage(L"Other").state, DOR_JOB_SUCCEEDED);
            armed = false;
            const bool failed = trace.count(L"done, but its package Other is not catalogued") > failedBefore;

            // At most one item counts, and it is whole: the old one, or the new one once the write succeeded.
            const std::vector<std::pair<std::wstring, bool>> keys = itemKeysOf(L"Other");
            const auto current = std::ranges::count_if(keys, [](const auto& key) { return key.second; });
            const auto listed = std::ranges::count(cachedNames(), L"Other");
            EXPECT_EQ(listed, current);
            EXPECT_EQ(dll.PackageExist(L"Other"), listed);
            EXPECT_EQ(current, failed ? (changesFiles ? 0 : current) : 1);
            EXPECT_LE(current, 1);
            if (!failed)
            {
                EXPECT_EQ(registry.subkeys(ItemsKey).size(), 1u);
            }

            // Whatever the write left goes with the package.
            EXPECT_EQ(dll.DeletePackage(L"Other"), 1);
            EXPECT_FALSE(local.exists(L"packages/Other"));
            EXPECT_THAT(registry.subkeys(ItemsKey), IsEmpty());
            if (!failed)
                break;
        }
        EXPECT_GE(failing, 10);
    }
}

TEST_F(CacheExports, AHalfWrittenItemCountsForNothingAndGoesWithItsPackage)
{
    // The values that a kill during a write leaves, of this library and of earlier ones.
    const std::vector<std::vector<std::wstring>> leftovers = {
        {L"Name"},
        {L"Name", L"ExpirationTime", L"DownloadTime", L"DepotServer", L"Version", L"Revision"},
        {L"Withdrawn", L"Name", L"Path"},
        {L"Withdrawn", L"Name", L"Path", L"ExpirationTime", L"DownloadTime", L"DepotServer", L"Version",
         L"Revision"},
        {L"Path", L"ExpirationTime", L"DownloadTime", L"DepotServer", L"Version", L"Revision"},
        {},
    };
    start();
    const std::wstring checkFile = local.path(L"packages/Other/file");
    PackageJobRequest request = packageRequest(L"Other");
    for (const bool byDownload : {true, false})
    {
        for (const std::vector<std::wstring>& values : leftovers)
        {
            SCOPED_TRACE(testing::PrintToString(values) + (byDownload ? " download" : " delete"));
            getPackage(L"Other");
            const std::wstring key = ItemsKey + L'\\' + registry.subkeys(ItemsKey).at(0);
            registry.removeKey(key);
            registry.key(key);
            for (const std::wstring& value : values)
            {
                if (value.ends_with(L"Time") || value == L"Withdrawn")
                    registry.setNumber(key, value, 1);
                else
                    registry.setString(key, value, L"Other");
            }

            EXPECT_EQ(dll.PackageExist(L"Other"), 0);
            EXPECT_EQ(dll.PackageCached_syn(&request, checkFile.c_str(), 0), 0);
            EXPECT_THAT(cachedNames(), IsEmpty());

            const bool named = std::ranges::count(values, L"Name") != 0;
            if (byDownload)
            {
                EXPECT_EQ(getPackage(L"Other").state, DOR_JOB_SUCCEEDED);
                EXPECT_THAT(cachedNames(), testing::ElementsAre(L"Other"));
                EXPECT_EQ(registry.hasKey(key), !named);
            }
            // An item without a name belongs to no package, and one without a path does not say where its
            // folder is.
            const bool folderKnown = named && std::ranges::count(values, L"Path") != 0;
            EXPECT_EQ(dll.DeletePackage(L"Other"), named || byDownload ? 1 : 0);
            EXPECT_EQ(dll.PackageExist(L"Other"), 0);
            EXPECT_EQ(registry.hasKey(key), !named);
            EXPECT_EQ(local.exists(L"packages/Other"), !byDownload && !folderKnown);
            local.remove(L"packages/Other");
            registry.removeKey(key);
        }
    }
    EXPECT_EQ(trace.count(L"is not inside the cache folder"), 0u);
}

TEST_F(CacheExports, AnUpdateThatCannotReadTheCatalogueAddsNoSecondItem)
{
    const struct
    {
        const char* what;
        bool changesFiles;
    } cases[] = {{"list", false}, {"item", false}, {"list", true}};
    start();
    for (const auto& each : cases)
    {
        SCOPED_TRACE(testing::Message() << each.what << (each.changesFiles ? ", files changed" : ""));
        depot.write(L"packages/Other/file", "old", SomeTime);
        ASSERT_EQ(getPackage(L"Other").state, DOR_JOB_SUCCEEDED);
        if (each.changesFiles)
            depot.write(L"packages/Other/file", "new", SomeTime + 60);
        {
            const auto noList = REPLACE_IMPORT(RegEnumKeyW, [&](auto real, auto... arguments) {
                return std::string_view(each.what) == "list" ? LSTATUS{ERROR_ACCESS_DENIED}
                                                             : real(arguments...);
            });
            const auto noItem =
                REPLACE_IMPORT(RegOpenKeyExW, [&](auto real, HKEY parent, const wchar_t* path, auto... rest) {
                    return std::string_view(each.what) == "item" &&
                                   std::wstring_view(path).find(L"CACHE\\Items\\") != std::wstring_view::npos
                               ? LSTATUS{ERROR_ACCESS_DENIED}
                               : real(parent, path, rest...);
                });
            const JobStatusInfo update = getPackage(L"Other");
            if (each.changesFiles)
            {
                // The package cannot be withdrawn, so its files stay as they are.
                EXPECT_NE(update.state, DOR_JOB_SUCCEEDED);
                EXPECT_TRUE(trace.has(L"Could not withdraw package Other from the cache"));
            }
            else
            {
                EXPECT_EQ(update.state, DOR_JOB_SUCCEEDED);
                EXPECT_TRUE(trace.has(L" done, but its package Other is not catalogued"));
            }
        }
        EXPECT_EQ(local.read(L"packages/Other/file"), "old");
        EXPECT_THAT(cachedNames(), testing::ElementsAre(L"Other"));
        EXPECT_EQ(dll.DeletePackage(L"Other"), 1);
        EXPECT_EQ(dll.PackageExist(L"Other"), 0);
        EXPECT_THAT(registry.subkeys(ItemsKey), IsEmpty());
        trace.clear();
    }
}

TEST_F(CacheExports, ANewItemReplacesEveryItemOfItsName)
{
    start();
    getPackage(L"Other");
    // Two items of one name, as an update beside an unread catalogue left them, one of them withdrawn.
    const std::wstring first = ItemsKey + L'\\' + registry.subkeys(ItemsKey).at(0);
    for (const wchar_t* id :
         {L"00000001-abcd-0000-0000-000000000000", L"00000002-abcd-0000-0000-000000000000"})
    {
        const std::wstring copy = ItemsKey + L'\\' + id;
        for (const std::wstring& value : ItemValues)
        {
            if (const auto text = registry.getString(first, value))
                registry.setString(copy, value, *text);
            else
                registry.setNumber(copy, value, *registry.getNumber(first, value));
        }
    }
    registry.setNumber(ItemsKey + L"\\00000002-abcd-0000-0000-000000000000", L"Withdrawn", 1);

    getPackage(L"Other");
    EXPECT_EQ(registry.subkeys(ItemsKey).size(), 1u);
    EXPECT_THAT(cachedNames(), testing::ElementsAre(L"Other"));
    EXPECT_EQ(trace.count(L"INFO Cache manager Update Item Other. old Id: "), 3u);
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
