#include "jobs/cache/ComCacheManager.h"

#include "foundation/config/TransportConfig.h"
#include "foundation/text/Concat.h"
#include "jobs/cache/PoolView.h"
#include "support/FakeClock.h"
#include "support/PeriodicRounds.h"
#include "support/UnitTest.h"
#include "support/Waiting.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace
{
using testing::IsEmpty;
using testing::UnorderedElementsAre;

const std::wstring ItemsKey = L"SOFTWARE\\HALVORAN\\ComManager\\CACHE\\Items";

GUID Id(unsigned long number)
{
    return {number, 0xABCD, 0, {}};
}

std::wstring KeyOf(unsigned long number)
{
    return Concat(ItemsKey, L'\\', Id(number));
}

/// Runs `first` on a thread of its own until it reaches `gate`, then `second` on another thread until that
/// has ended or waits for a lock, and only then lets the first go on.
void RunWhileHeld(const Gate& gate, const std::function<void()>& first, const std::function<void()>& second)
{
    Event settled;
    std::atomic<DWORD> secondThread = 0;
    const auto waits = REPLACE_IMPORT(WaitForSingleObject, [&](auto real, HANDLE handle, DWORD time) {
        if (time == INFINITE && GetCurrentThreadId() == secondThread)
            settled.set();
        return real(handle, time);
    });
    std::thread one(first);
    EXPECT_TRUE(gate.waitUntilReached());
    std::thread two([&] {
        secondThread = GetCurrentThreadId();
        second();
        settled.set();
    });
    EXPECT_TRUE(settled.wait(Patience));
    gate.open();
    one.join();
    two.join();
}

/// Holds the first thread other than the test's that reads an item's path, once it has read it.
ImportReplacement HoldAtFirstPath(const Gate& gate)
{
    const DWORD testThread = GetCurrentThreadId();
    auto held = std::make_shared<std::atomic<bool>>(false);
    return REPLACE_IMPORT(RegQueryValueExW, [=, &gate](auto real, HKEY key, const wchar_t* name,
                                                       auto... rest) {
        const LSTATUS status = real(key, name, rest...);
        if (GetCurrentThreadId() != testThread && std::wstring_view(name) == L"Path" && !held->exchange(true))
            gate.pass();
        return status;
    });
}

class Cache : public UnitTest
{
protected:
    void SetUp() override
    {
        configure(&TransportSettings::localDirPackage, packages.path() + L'\\');
        ASSERT_TRUE(cache.start());
    }
    void TearDown() override { cache.stop(); }

    template <class T>
    void configure(T TransportSettings::*setting, std::type_identity_t<T> value)
    {
        TransportConfig::Instance().Update([&](TransportSettings& settings) { settings.*setting = value; });
        cache.loadSettings();
    }

    /// The items get the ids 1, 2 and so on.
    void add(const std::wstring& name, const std::wstring& path, int64_t lifetime = 0)
    {
        EXPECT_TRUE(cache.addItem({.id = Id(++lastId), .name = name, .path = path}, lifetime));
    }

    void download(const std::wstring& name, int64_t lifetime = 0)
    {
        packages.write(name + L"/file", "x");
        add(name, name, lifetime);
    }

    /// A download of the package begins to change its folder while `deletion` is held after its first look at
    /// the catalogue. The file that the download puts there stays.
    void downloadDuring(const std::function<void()>& deletion, const std::wstring& name)
    {
        const Gate listRead;
        const auto hold = HoldAtFirstPath(listRead);
        RunWhileHeld(listRead, deletion, [&] {
            EXPECT_TRUE(cache.withdrawPackage(name));
            packages.write(name + L"/new", "x");
        });
        EXPECT_TRUE(packages.exists(name + L"/new"));
    }

    std::vector<std::wstring> names() const
    {
        std::vector<std::wstring> found;
        for (const CacheItem& item : cache.listItems())
            found.push_back(item.name);
        return found;
    }

    const Folder packages = scratch / L"packages";
    FakeClock clock;
    PeriodicRounds rounds{60'000};
    ComCacheManager& cache = ComCacheManager::getInstance();
    unsigned long lastId = 0;
};

TEST_F(Cache, StoresAnItemInTheRegistryAndReadsItBack)
{
    const std::wstring longPath(400, L'p');
    ASSERT_TRUE(cache.addItem({.id = Id(1),
                               .name = L"App",
                               .version = L"2.0",
                               .revision = L"7",
                               .path = longPath,
                               .depotServer = L"depot"},
                              1'000'000'000));
    registry.key(ItemsKey + L"\\no guid");

    const std::wstring key = ItemsKey + L"\\00000001-abcd-0000-0000-000000000000";
    EXPECT_EQ(registry.getString(key, L"Name"), L"App");
    EXPECT_EQ(registry.getString(key, L"Version"), L"2.0");
    EXPECT_EQ(registry.getString(key, L"Revision"), L"7");
    EXPECT_EQ(registry.getString(key, L"Path"), longPath);
    EXPECT_EQ(registry.getString(key, L"DepotServer"), L"depot");
    EXPECT_EQ(registry.getNumber(key, L"DownloadTime"), clock.now());
    EXPECT_EQ(registry.getNumber(key, L"ExpirationTime"), 2'800'000'000u);
    EXPECT_EQ(registry.getNumber(key, L"Installed"), std::nullopt);
    EXPECT_TRUE(trace.has(
        Concat(L"INFO Cache manager Add Item App with Id ", Id(1), L" ExpirationTime 1000000000 sec")));

    cache.markInstalled(L"App");
    EXPECT_EQ(registry.getNumber(key, L"Installed"), 1u);
    EXPECT_THAT(cache.listItems(),
                testing::ElementsAre(testing::FieldsAre(Id(1), L"App", L"2.0", L"7", longPath, 2'800'000'000,
                                                        clock.now(), testing::_, true, false, false)));
}

TEST_F(Cache, KnowsAPackageOnlyByItsExactName)
{
    download(L"App");
    trace.clear();

    EXPECT_TRUE(cache.packageExists(L"App"));
    EXPECT_FALSE(cache.packageExists(L"Ap"));
    EXPECT_FALSE(cache.deletePackage(L"app"));
    cache.markInstalled(L"APP");
    EXPECT_THAT(trace.lines(), testing::ElementsAre(L"ERROR Cache manager Could not find item APP"));
}

TEST_F(Cache, TakesANewDownloadAsNeitherInstalledNorWithdrawnAndLeavesTheOldFolder)
{
    download(L"App");
    cache.markInstalled(L"App");
    add(L"App", L"App2");

    EXPECT_FALSE(registry.hasKey(KeyOf(1)));
    EXPECT_EQ(registry.getNumber(KeyOf(2), L"Installed"), std::nullopt);
    EXPECT_TRUE(packages.exists(L"App/file"));
    EXPECT_TRUE(
        trace.has(Concat(L"INFO Cache manager Update Item App. old Id: ", Id(1), L". new Id: ", Id(2))));
    // A host may use a job id again for the next update of the package.
    EXPECT_TRUE(cache.addItem({.id = Id(2), .name = L"App", .path = L"App2"}, 0));
    EXPECT_THAT(names(), testing::ElementsAre(L"App"));

    cache.markInstalled(L"App");
    ASSERT_TRUE(cache.addItem({.id = Id(2), .name = L"Other package of the same job id"}, 0));
    EXPECT_EQ(registry.getNumber(KeyOf(2), L"Installed"), std::nullopt);

    ASSERT_TRUE(cache.withdrawPackage(L"Other package of the same job id"));
    ASSERT_TRUE(cache.addItem({.id = Id(2), .name = L"Third package of the same job id"}, 0));
    EXPECT_TRUE(cache.packageExists(L"Third package of the same job id"));
}

TEST_F(Cache, TurnsALifetimeIntoATimeThatTheRegistryCanHold)
{
    const int64_t now = clock.now();
    const struct
    {
        int64_t lifetime, configured, expiration;
    } cases[] = {
        {0, 500, 0},
        {-1, 500, now + 500},
        {-1, 0, 0},
        {-2, 500, now - 2},
        {-now, 0, 1},
        {INT64_MIN, 0, 1},
        {3'000'000'000, 0, UINT32_MAX},
        {INT64_MAX, 0, UINT32_MAX},
    };
    for (const auto& each : cases)
    {
        configure(&TransportSettings::cacheItemExpiration, each.configured);
        add(L"App", L"App", each.lifetime);
        EXPECT_EQ(cache.listItems().at(0).expirationTime, each.expiration) << each.lifetime;
    }
}

TEST_F(Cache, ReportsWhatTheRegistryRefuses)
{
    {
        const auto noVersion =
            REPLACE_IMPORT(RegSetValueExW, [](auto real, HKEY key, const wchar_t* name, auto... rest) {
                return std::wstring_view(name) == L"Version" ? ERROR_ACCESS_DENIED : real(key, name, rest...);
            });
        EXPECT_FALSE(cache.addItem({.id = Id(20), .name = L"App", .path = L"App"}, 0));
    }
    EXPECT_FALSE(registry.hasKey(KeyOf(20)));
    EXPECT_FALSE(cache.packageExists(L"App"));
    add(L"App", L"App");

    const auto refuse =
        REPLACE_IMPORT(RegSetValueExW, [](auto real, HKEY key, const wchar_t* name, auto... rest) {
            const std::wstring_view value = name;
            return value == L"Installed" || value == L"Withdrawn" ? ERROR_ACCESS_DENIED
                                                                  : real(key, name, rest...);
        });
    cache.markInstalled(L"App");
    EXPECT_FALSE(cache.withdrawPackage(L"App"));
    EXPECT_TRUE(cache.packageExists(L"App"));

    const auto noDelete = FAIL_IMPORT(RegDeleteKeyW, ERROR_ACCESS_DENIED, 0);
    cache.deletePackage(L"App");
    const auto noKey =
        REPLACE_IMPORT(RegCreateKeyExW, [](auto real, HKEY parent, const wchar_t* path, auto... rest) {
            return std::wstring_view(path).ends_with(L"000000000000") ? ERROR_ACCESS_DENIED
                                                                      : real(parent, path, rest...);
        });
    EXPECT_FALSE(cache.addItem({.id = Id(3), .name = L"Tool"}, 0));

    EXPECT_TRUE(trace.hasInOrder({
        Concat(L"ERROR Cache manager Could not set the Version. ", Id(20)),
        Concat(L"ERROR Cache manager Could not set the cacheitem registry value for ", KeyOf(1),
               L" . Error 5"),
        Concat(L"ERROR Cache manager Could not withdraw the cacheitem ", Id(1), L". Error 5"),
        L"ERROR Cache manager Could not delete the cacheitem registry key. Error 5",
        Concat(L"ERROR Cache manager Could not create the cacheitem registry key. ", Id(3)),
    }));
}

TEST_F(Cache, ReadsTheCatalogueWhereItMayNotWriteIt)
{
    download(L"App");
    const auto readOnly = FAIL_IMPORT(RegCreateKeyExW, ERROR_ACCESS_DENIED, 0);
    EXPECT_TRUE(cache.packageExists(L"App"));
    EXPECT_TRUE(cache.withdrawPackage(L"Other"));
    EXPECT_FALSE(cache.addItem({.id = Id(2), .name = L"Other"}, 0));
    EXPECT_TRUE(
        trace.has(Concat(L"ERROR Cache manager Could not create the cacheitem registry key. ", Id(2))));
}

TEST_F(Cache, CataloguesNoDownloadOfAPackageThatWasDeletedOrTakenOutMeanwhile)
{
    using enum ComCacheManager::Cataloguing;
    // A deletion whose last step fails leaves its item counted out.
    std::atomic<bool> keysStay = false;
    const auto keys = REPLACE_IMPORT(RegDeleteKeyW, [&](auto real, HKEY root, const wchar_t* path) {
        return keysStay ? LSTATUS{ERROR_ACCESS_DENIED} : real(root, path);
    });
    for (const bool keyStays : {false, true})
    {
        SCOPED_TRACE(keyStays ? "taken out" : "deleted");
        download(L"App");
        download(L"Other");
        const std::vector<CacheItem> found = cache.itemsOf(L"App");
        ASSERT_EQ(found.size(), 1u);
        keysStay = keyStays;
        cache.deletePackage(L"App");
        keysStay = false;
        EXPECT_FALSE(packages.exists(L"App"));
        EXPECT_EQ(cache.addDownload({.id = Id(++lastId), .name = L"App", .path = L"App"}, 0, found),
                  FolderDeleted);
        EXPECT_THAT(names(), testing::ElementsAre(L"Other"));

        // What the next download finds as it begins counts as it was then.
        packages.write(L"App/file", "x");
        EXPECT_EQ(
            cache.addDownload({.id = Id(++lastId), .name = L"App", .path = L"App"}, 0, cache.itemsOf(L"App")),
            Done);
        EXPECT_THAT(names(), UnorderedElementsAre(L"App", L"Other"));
        EXPECT_TRUE(cache.deletePackage(L"App"));
        EXPECT_TRUE(cache.deletePackage(L"Other"));
    }
}

TEST_F(Cache, WithdrawsAPackageWhoseItemAnotherProcessHasJustDeleted)
{
    download(L"App");
    const auto deletedMeanwhile = REPLACE_IMPORT(RegOpenKeyExW, [&](auto real, HKEY root, const wchar_t* path,
                                                                    DWORD options, REGSAM access, HKEY* key) {
        if (path == KeyOf(1) && (access & KEY_SET_VALUE) != 0)
            registry.removeKey(KeyOf(1));
        return real(root, path, options, access, key);
    });

    EXPECT_TRUE(cache.withdrawPackage(L"App"));
    EXPECT_FALSE(registry.hasKey(KeyOf(1)));
    EXPECT_FALSE(cache.packageExists(L"App"));
    EXPECT_FALSE(trace.has(L"Could not withdraw"));
}

TEST_F(Cache, CountsNoItemThatCannotBeReadWhole)
{
    for (const std::wstring_view unreadable : {L"key", L"Name", L"Withdrawn"})
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(unreadable)));
        download(L"App");
        const std::wstring key = KeyOf(lastId);
        const auto noKey =
            REPLACE_IMPORT(RegOpenKeyExW, [&](auto real, HKEY root, const wchar_t* path, auto... rest) {
                return unreadable == L"key" && path == key ? LSTATUS{ERROR_ACCESS_DENIED}
                                                           : real(root, path, rest...);
            });
        const auto noValue =
            REPLACE_IMPORT(RegQueryValueExW, [&](auto real, HKEY item, const wchar_t* name, auto... rest) {
                return unreadable == name ? LSTATUS{ERROR_ACCESS_DENIED} : real(item, name, rest...);
            });
        EXPECT_THAT(names(), IsEmpty());
        EXPECT_FALSE(cache.packageExists(L"App"));
    }
}

TEST_F(Cache, AnswersForEachPackageOnceWhileAnUpdateReplacesItsItem)
{
    download(L"Other");
    for (const bool lookUp : {false, true})
    {
        SCOPED_TRACE(lookUp ? "PackageExists" : "listing");
        download(L"App");
        // The update's last step lets the new item pass for current, once the old one is gone.
        const Gate replaced;
        const auto hold = REPLACE_IMPORT(RegDeleteValueW, [&](auto real, HKEY key, const wchar_t* name) {
            if (std::wstring_view(name) == L"Withdrawn")
                replaced.pass();
            return real(key, name);
        });
        bool once = false;
        RunWhileHeld(
            replaced, [&] { add(L"App", L"App"); },
            [&] { once = lookUp ? cache.packageExists(L"App") : std::ranges::count(names(), L"App") == 1; });
        EXPECT_TRUE(once);
        EXPECT_THAT(names(), UnorderedElementsAre(L"App", L"Other"));
    }
}

TEST_F(Cache, DeletesAPackageWithTheParentsThatNobodyNeeds)
{
    const struct
    {
        const wchar_t* path;
        const wchar_t* otherItem;
        Tree staying;
        Tree going;
    } cases[] = {
        {L"a\\b\\c", L"", {{L"top", "x"}}, {{L"a/loose", "x"}, {L"a/b/loose", "x"}}},
        {L"/a/b/c/", L"ab", {{L"top", "x"}}, {}},
        {L"a\\b\\c", L"z", {{L"a/loose", "x"}, {L"a/d/file", "x"}}, {{L"a/b/loose", "x"}}},
        {L"a\\b\\c", L"A/B/", {{L"a/b/file", "x"}}, {}},
        {L"a\\b\\c", L"a", {{L"a/file", "x"}, {L"a/b/file", "x"}}, {}},
        {L"a\\b\\c", L"a\\.net", {{L"a/.net/file", "x"}}, {}},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.otherItem);
        packages.remove();
        packages.write(L"a/b/c/deep/file", "x");
        packages.write(each.staying);
        packages.write(each.going);
        add(L"App", each.path);
        add(L"Other", each.otherItem);

        EXPECT_TRUE(cache.deletePackage(L"App"));
        EXPECT_EQ(packages.tree(), each.staying);
        EXPECT_THAT(names(), UnorderedElementsAre(L"Other"));
    }
}

TEST_F(Cache, NeverDeletesItsOwnFolderOrAnythingOutside)
{
    packages.write(L"other/file", "x");
    scratch.write(L"outside/sub/file", "x");
    packages.makeLink(L"link", scratch / L"outside");

    for (const std::wstring& path :
         std::vector<std::wstring>{L"", L".", L"\\", L". ", L"other\\..", L"..", L"../outside", L"link\\sub",
                                   scratch.path(L"outside")})
    {
        SCOPED_TRACE(testing::PrintToString(path));
        add(L"App", path);
        EXPECT_FALSE(cache.deletePackage(L"App"));
        EXPECT_THAT(names(), IsEmpty());
        ASSERT_TRUE(packages.exists(L"other/file") && scratch.exists(L"outside/sub/file"));
    }

    add(L"App", L"link\\");
    cache.deletePackage(L"App");
    EXPECT_TRUE(scratch.exists(L"outside/sub/file"));
}

TEST_F(Cache, AnswersWhetherTheFolderIsGoneAndCountsThePackageNoMoreAnyway)
{
    download(L"Busy");
    add(L"Vanished", L"no\\such\\folder");
    const UniqueHandle inUse = packages.lock(L"Busy/file");

    EXPECT_FALSE(cache.deletePackage(L"Busy"));
    EXPECT_TRUE(cache.deletePackage(L"Vanished"));
    EXPECT_THAT(names(), IsEmpty());

    // A package that cannot be counted out keeps its files.
    download(L"Kept");
    {
        const auto noChange = FAIL_IMPORT(RegDeleteValueW, ERROR_ACCESS_DENIED, 0);
        EXPECT_FALSE(cache.deletePackage(L"Kept"));
    }
    EXPECT_TRUE(cache.packageExists(L"Kept"));
    EXPECT_TRUE(packages.exists(L"Kept/file"));
    EXPECT_TRUE(trace.has(
        Concat(L"ERROR Cache manager Could not take out the cacheitem ", Id(lastId), L". Error 5")));
}

TEST_F(Cache, DoesNotStartWithoutItsFolderOrThePool)
{
    cache.stop();
    {
        const auto noMemory = FAIL_IMPORT(CreateFileMappingW, nullptr, ERROR_ACCESS_DENIED);
        EXPECT_FALSE(cache.start());
    }
    packages.remove();
    scratch.write(L"packages", "a file in the way");
    EXPECT_FALSE(cache.start());
    cache.stop();

    EXPECT_TRUE(trace.hasInOrder({
        L"ERROR Chunk manager Could not create shared memory object DorvaneTransportCachePool. Access",
        L"ERROR Cache manager Directory " + packages.path() + L"\\ does not exist",
    }));
    EXPECT_EQ(trace.lines().size(), 2u);
}

using ExpiryExclusive = Cache;

TEST_F(ExpiryExclusive, DeletesItemsOnceTheirTimeHasPassed)
{
    download(L"Short", 10);
    download(L"Long", 100);
    download(L"Forever");

    clock.advance(10);
    ASSERT_TRUE(rounds.runOne());
    EXPECT_EQ(names().size(), 3u);

    clock.advance(1);
    ASSERT_TRUE(rounds.runOne());
    EXPECT_THAT(names(), UnorderedElementsAre(L"Long", L"Forever"));
    EXPECT_EQ(packages.tree(), (Tree{{L"Long/file", "x"}, {L"Forever/file", "x"}}));
    EXPECT_TRUE(trace.has(L"INFO Cache manager Deleting cache item Short from cache cause time expiration"));
}

TEST_F(ExpiryExclusive, LeavesTheFolderOfAWithdrawnPackageAloneUntilItIsAddedAgain)
{
    download(L"App", -5);
    add(L"Sharer", L"App", -5);
    packages.write({{L"p/file", "x"}, {L"p/c/file", "x"}});
    add(L"Parent", L"p");
    add(L"Child", L"p\\c");
    ASSERT_TRUE(cache.withdrawPackage(L"App"));
    ASSERT_TRUE(cache.withdrawPackage(L"Parent"));
    EXPECT_TRUE(trace.has(
        Concat(L"INFO Cache manager Withdraw Item App with Id ", Id(1), L" while its folder changes")));

    EXPECT_FALSE(cache.packageExists(L"App"));
    EXPECT_THAT(names(), UnorderedElementsAre(L"Sharer", L"Child"));

    ASSERT_TRUE(rounds.runOne());
    EXPECT_TRUE(cache.deletePackage(L"Child"));
    EXPECT_EQ(packages.tree(), (Tree{{L"App/file", "x"}, {L"p/file", "x"}}));
    EXPECT_THAT(names(), UnorderedElementsAre(L"Sharer"));

    add(L"App", L"App", -5);
    EXPECT_TRUE(
        trace.has(Concat(L"INFO Cache manager Update Item App. old Id: ", Id(1), L". new Id: ", Id(5))));
    EXPECT_TRUE(cache.packageExists(L"App"));
    ASSERT_TRUE(rounds.runOne());
    EXPECT_THAT(names(), IsEmpty());
    EXPECT_EQ(packages.tree(), (Tree{{L"p/file", "x"}}));
}

TEST_F(ExpiryExclusive, LetsADownloadChangeAPackageOnlyOnceTheRoundIsOver)
{
    download(L"App", -5);
    downloadDuring([&] { EXPECT_TRUE(rounds.runOne()); }, L"App");
    EXPECT_EQ(packages.tree(), (Tree{{L"App/new", "x"}}));
}

TEST_F(ExpiryExclusive, ReadsEachItemOnceForARound)
{
    constexpr int Expired = 20;
    for (int each = 0; each < Expired; ++each)
        download(Concat(L"App", each), -5);
    std::atomic<int> opened = 0;
    const auto count =
        REPLACE_IMPORT(RegOpenKeyExW, [&](auto real, HKEY root, const wchar_t* path, auto... rest) {
            if (std::wstring_view(path).starts_with(ItemsKey + L'\\'))
                ++opened;
            return real(root, path, rest...);
        });

    ASSERT_TRUE(rounds.runOne());
    // Once to choose the item, and once to take it out before its folder goes.
    EXPECT_LE(opened, 2 * Expired);
    EXPECT_EQ(packages.tree(), Tree{});
}

TEST_F(ExpiryExclusive, TakesTheBrokenItemsOfAnExpiredPackageAlong)
{
    download(L"App", -5);
    packages.write(L"Half/file", "x");
    // One left by a kill, and one that a write is still filling in.
    registry.setString(KeyOf(7), L"Name", L"App");
    registry.setString(KeyOf(7), L"Path", L"Half");
    registry.setString(KeyOf(8), L"Name", L"App");
    registry.setNumber(KeyOf(8), L"Withdrawn", 1);
    EXPECT_THAT(names(), testing::ElementsAre(L"App"));

    ASSERT_TRUE(rounds.runOne());
    EXPECT_FALSE(registry.hasKey(KeyOf(1)) || registry.hasKey(KeyOf(7)));
    EXPECT_TRUE(registry.hasKey(KeyOf(8)));
    EXPECT_EQ(packages.tree(), Tree{});
}

TEST_F(ExpiryExclusive, SkipsRoundsWhileSwitchedOffOrRunElsewhere)
{
    download(L"App", -5);
    cache.setExpirationEnabled(false);
    ASSERT_TRUE(rounds.runOne());

    cache.setExpirationEnabled(true);
    const NamedMutex mutex(L"DorvaneTransportCacheMutex");
    {
        const NamedMutex::Lock otherRound(mutex, 0);
        ASSERT_TRUE(otherRound.isHeld());
        ASSERT_TRUE(rounds.runOne());
    }
    EXPECT_TRUE(cache.packageExists(L"App"));

    ASSERT_TRUE(rounds.runOne());
    EXPECT_FALSE(cache.packageExists(L"App"));
}

/// A volume with 1000 bytes free, and 500 more once the package "Old" is gone. 100 have to stay free.
class SpaceExclusive : public Cache
{
protected:
    void SetUp() override
    {
        Cache::SetUp();
        configure(&TransportSettings::minFreeDiskSpace, 100);
        download(L"Old");
        cache.markInstalled(L"Old");
    }

    const PoolView pool;
    ImportReplacement volume = REPLACE_IMPORT(
        GetDiskFreeSpaceExW, [this](auto real, const wchar_t* folder, ULARGE_INTEGER* free, auto... rest) {
            const BOOL measured = real(folder, free, rest...);
            free->QuadPart = packages.exists(L"Old") ? 1000 : 1500;
            return measured;
        });
};

TEST_F(SpaceExclusive, PurgesAllInstalledPackagesOldestFirstWhenSpaceIsShort)
{
    download(L"Waiting");
    clock.advance(-10);
    download(L"Older");
    cache.markInstalled(L"Older");
    std::vector<std::wstring> deleted;
    const auto watch = REPLACE_IMPORT(RegDeleteKeyW, [&](auto real, HKEY root, const wchar_t* key) {
        deleted.push_back(key);
        return real(root, key);
    });

    EXPECT_TRUE(cache.reserveSpace(Id(11), 899));
    EXPECT_THAT(deleted, IsEmpty());

    EXPECT_TRUE(cache.reserveSpace(Id(12), 900));
    EXPECT_THAT(deleted, testing::ElementsAre(KeyOf(3), KeyOf(1)));

    EXPECT_FALSE(cache.reserveSpace(Id(13), 1400));
    EXPECT_FALSE(cache.reserveSpace(Id(13), UINT64_MAX - 50));
    EXPECT_TRUE(
        trace.has(L"ERROR Cache manager could not reserve free space. MinFreeDiskSpace 100. Item size 1400"));
    EXPECT_EQ(packages.tree(), (Tree{{L"Waiting/file", "x"}}));
    EXPECT_EQ(pool.entries(), PoolView::onlyThisProcess(1799));
}

TEST_F(SpaceExclusive, PurgesNoPackageThatIsWithdrawn)
{
    ASSERT_TRUE(cache.withdrawPackage(L"Old"));
    EXPECT_FALSE(cache.reserveSpace(Id(11), 900));
    EXPECT_TRUE(packages.exists(L"Old/file"));
}

TEST_F(SpaceExclusive, LetsADownloadChangeAPackageOnlyOnceThePurgeIsOver)
{
    downloadDuring([&] { EXPECT_TRUE(cache.reserveSpace(Id(11), 900)); }, L"Old");
    EXPECT_EQ(packages.tree(), (Tree{{L"Old/new", "x"}}));
}

TEST_F(SpaceExclusive, ADeletionCountsThePackageOutBeforeItsFirstFileAndEndsWithALaterOne)
{
    const struct
    {
        const char* kind;
        std::function<bool()> deletion;
    } deletions[] = {
        {"DeletePackage", [&] { return cache.deletePackage(L"Old"); }},
        {"expiry", [&] { return rounds.runOne() && !packages.exists(L"Old"); }},
        {"purge", [&] { return cache.reserveSpace(Id(11), 900); }},
    };
    for (const auto& each : deletions)
    {
        SCOPED_TRACE(each.kind);
        packages.write(L"Old/file", "x");
        add(L"Old", L"Old", -5);
        cache.markInstalled(L"Old");
        std::optional<bool> countedAtFirstFile;
        {
            const auto watch = REPLACE_IMPORT(DeleteFileW, [&](auto real, const wchar_t* path) {
                if (!countedAtFirstFile)
                    countedAtFirstFile = cache.packageExists(L"Old");
                return real(path);
            });
            const UniqueHandle inUse = packages.lock(L"Old/file");
            EXPECT_FALSE(each.deletion());
        }
        EXPECT_EQ(countedAtFirstFile, false);
        EXPECT_FALSE(cache.packageExists(L"Old"));
        EXPECT_THAT(names(), IsEmpty());
        ASSERT_TRUE(packages.exists(L"Old/file"));

        EXPECT_TRUE(each.deletion());
        EXPECT_EQ(packages.tree(), Tree{});
        EXPECT_THAT(registry.subkeys(ItemsKey), IsEmpty());
    }
}

TEST_F(SpaceExclusive, DeletesNothingByItselfFromACatalogueThatCannotBeReadWhole)
{
    add(L"Old", L"Old", -5);
    cache.markInstalled(L"Old");
    download(L"Unread");
    const std::wstring unread = KeyOf(lastId);
    const auto noKey =
        REPLACE_IMPORT(RegOpenKeyExW, [&](auto real, HKEY root, const wchar_t* path, auto... rest) {
            return path == unread ? LSTATUS{ERROR_ACCESS_DENIED} : real(root, path, rest...);
        });

    ASSERT_TRUE(rounds.runOne());
    EXPECT_FALSE(cache.reserveSpace(Id(11), 900));
    EXPECT_TRUE(packages.exists(L"Old/file"));
    EXPECT_TRUE(
        trace.has(Concat(L"ERROR Cache manager Could not open the cacheitem ", Id(lastId), L". Error 5")));
}

TEST_F(SpaceExclusive, GivesBackWhatEachJobReserved)
{
    ASSERT_TRUE(cache.reserveSpace(Id(11), 300));
    ASSERT_TRUE(cache.reserveSpace(Id(12), 20));
    ASSERT_TRUE(cache.reserveSpace(Id(11), 400));
    EXPECT_EQ(pool.entries(), PoolView::onlyThisProcess(420));

    cache.releaseSpace(Id(11));
    cache.releaseSpace(Id(11));
    EXPECT_EQ(pool.entries(), PoolView::onlyThisProcess(20));
    EXPECT_EQ(trace.count(Concat(L"WARNING Cache manager Could not find item with GUID ", Id(11))), 1u);

    cache.stop();
    EXPECT_THAT(pool.entries(), IsEmpty());

    ASSERT_TRUE(cache.start());
    cache.releaseSpace(Id(12));
    EXPECT_EQ(pool.entries(), PoolView::onlyThisProcess(0));
    EXPECT_EQ(trace.count(L"WARNING"), 1u);
}

TEST_F(SpaceExclusive, RefusesUnmeasuredSpaceUnlessThereIsNoMinimum)
{
    const auto noAnswer = FAIL_IMPORT(GetDiskFreeSpaceExW, FALSE, ERROR_NOT_READY);
    EXPECT_TRUE(cache.checksFreeSpace());
    EXPECT_FALSE(cache.reserveSpace(Id(11), 1));

    for (const int64_t minimum : {0, -1})
    {
        configure(&TransportSettings::minFreeDiskSpace, minimum);
        EXPECT_FALSE(cache.checksFreeSpace());
        EXPECT_TRUE(cache.reserveSpace(Id(11), 1'000'000));
    }
    EXPECT_TRUE(cache.packageExists(L"Old"));
    EXPECT_EQ(pool.entries(), PoolView::onlyThisProcess(0));
}
} // namespace
