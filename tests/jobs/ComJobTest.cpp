#include "jobs/EngineTest.h"

#include "foundation/crypt/Sha1Digest.h"
#include "foundation/files/Files.h"
#include "jobs/cache/ComCacheManager.h"
#include "jobs/transport/BlockCopy.h"

namespace
{
using testing::ElementsAre;

std::vector<std::wstring> NamesOf(const FileList& list)
{
    std::vector<std::wstring> names;
    for (const FileListEntry& entry : list)
        names.push_back(entry.name);
    return names;
}

class TransportBase : public EngineTest
{
protected:
    bool mirror(FileList serverList) { return transport.deleteLocalFilesNotOnServer(serverList); }

    void demandFreeSpace(int64_t bytes)
    {
        configure([=](TransportSettings& settings) { settings.minFreeDiskSpace = bytes; });
        ASSERT_TRUE(ComCacheManager::getInstance().start());
    }

    const Folder package = cache / L"app";
    const GUID id = NewGuid();
    ComJobDescription description = packageJob(L"app")->description();
    ComJobMonitor monitor;
    JobControl control;
    ScriptedTransport transport{Protocol::Smb, {id, description, monitor, control}};
};

TEST_F(TransportBase, ListsFilesAndTheFoldersThatHoldNone)
{
    package.write({{L"a.txt", "abc"}, {L"empty/", ""}, {L"x/y/f.txt", ""}});

    FileList list;
    ASSERT_TRUE(transport.scanLocalDir(package.path(), list));
    EXPECT_THAT(NamesOf(list), ElementsAre(L"a.txt", L"empty\\", L"x\\y\\f.txt", L"x\\"));
    EXPECT_EQ(list[0].size, 3u);
    EXPECT_EQ(list[0].lastWriteTime, SomeTime);
    EXPECT_TRUE(list[3].isDirectory);
}

TEST_F(TransportBase, AnIncompleteListingFailsAndDeletesNothing)
{
    FileList list;
    EXPECT_FALSE(transport.scanLocalDir(package.path(), list));
    EXPECT_TRUE(trace.has(L"ERROR Job Directory " + package.path() + L" does not exist"));

    const Tree tree{{L"a.txt", ""}, {L"b.txt", ""}};
    package.write(tree);
    {
        const auto breaksOff = FAIL_IMPORT(FindNextFileW, FALSE, ERROR_NETNAME_DELETED);
        EXPECT_FALSE(transport.scanLocalDir(package.path(), list));
    }

    control.cancel();
    EXPECT_FALSE(transport.scanLocalDir(package.path(), list));
    EXPECT_FALSE(mirror({}));
    EXPECT_EQ(package.tree(), tree);
}

TEST_F(TransportBase, TakesThePackageOutOfTheCacheBeforeItDeletesAFile)
{
    ComCacheManager& cache = ComCacheManager::getInstance();
    ASSERT_TRUE(cache.addItem({.id = id, .name = L"app", .path = L"app"}, 0));
    package.write({{L"a.txt", ""}, {L"stale.txt", ""}});
    FileList depot;
    depot.Add(L"a.txt", 0, SomeTime);
    FileList everything = depot;
    everything.Add(L"stale.txt", 0, SomeTime);

    mirror(everything);
    {
        const auto refused = FAIL_IMPORT(RegSetValueExW, ERROR_ACCESS_DENIED, 0);
        EXPECT_FALSE(mirror(depot));
    }
    EXPECT_TRUE(cache.packageExists(L"app"));
    EXPECT_TRUE(package.exists(L"stale.txt"));
    EXPECT_TRUE(trace.has(L"ERROR Job Scripted Could not withdraw package app from the cache"));

    EXPECT_TRUE(mirror(depot));
    EXPECT_FALSE(cache.packageExists(L"app"));
    EXPECT_EQ(package.tree(), (Tree{{L"a.txt", ""}}));
}

TEST_F(TransportBase, ListsAndDeletesATreeWithMoreLevelsThanAStackCouldHold)
{
    // Wine has no such tree, so every level but the last shows the same subfolder.
    constexpr size_t Levels = 4000;
    const std::wstring subfolder = package.makeFolder(L"d");
    size_t searches = 0;
    const auto deepTree = REPLACE_IMPORT(FindFirstFileW, [&](auto real, auto, WIN32_FIND_DATAW* entry) {
        return real((++searches <= Levels ? subfolder : subfolder + L"\\*").c_str(), entry);
    });

    FileList list;
    EXPECT_TRUE(transport.scanLocalDir(package.path(), list));
    EXPECT_EQ(list.size(), Levels);

    searches = 0;
    size_t removed = 0;
    const auto folders = REPLACE_IMPORT(GetFileAttributesW, [](auto...) { return FILE_ATTRIBUTE_DIRECTORY; });
    const auto removal = REPLACE_IMPORT(RemoveDirectoryW, [&](auto...) { return ++removed, TRUE; });
    EXPECT_TRUE(DeleteDirectoryTree(package.path()));
    EXPECT_EQ(removed, Levels + 1);
}

TEST_F(TransportBase, DeletesOnlyWhatTheDepotLacksHoweverItsListSpellsTheNames)
{
    const Tree kept{
        {L"Bin/Tool.exe", ""},  {L"\u00c4rger.txt", ""},     {L"hollow/", ""},
        {L"above/below/f", ""}, {L"big.iso.1a2b3c.tpt", ""}, {L"not-fetched-yet/", ""},
    };
    package.write(kept);
    package.write({{L"stale.txt", ""},
                   {L"stale.iso.1a2b3c.tpt", ""},
                   {L"gone/a", ""},
                   {L"deep/er/a", ""},
                   {L"was-a-file", ""},
                   {L"old.inf", ""}});
    cache.write(L"other/file", "");

    mirror({{L"bin/TOOL.EXE"},
            {L"\u00e4rger.txt"},
            {L"hollow", 0, 0, true},
            {L"above/below/f"},
            {L"big.iso"},
            {L"not-fetched-yet\\a"},
            {L"was-a-file/", 0, 0, true}});
    EXPECT_EQ(package.tree(), kept);
    EXPECT_TRUE(cache.exists(L"other/file"));
    EXPECT_TRUE(trace.has(L"INFO Job Delete local directory " + package.path(L"gone") +
                          L" because it does not exist on the server site"));
    // A folder that goes takes its files along without a line of their own.
    EXPECT_EQ(trace.count(package.path(L"deep")), 1u);
    EXPECT_TRUE(trace.has(L"INFO Job Delete local directory " + package.path(L"deep") + L" because"));
}

TEST_F(TransportBase, AnyInfFileOnTheDepotKeepsTheLocalOnes)
{
    package.write({{L"old.INF", ""}, {L"old.txt", ""}});
    mirror({{L"setup.inf"}});
    EXPECT_EQ(package.tree(), (Tree{{L"old.INF", ""}}));
}

TEST_F(TransportBase, DeletesNothingBehindALink)
{
    const Folder outside = scratch / L"outside";
    outside.write(L"precious.txt", "");
    package.makeFolder();
    package.makeLink(L"listed", outside);
    package.makeLink(L"unlisted", outside);

    mirror({{L"listed\\other.txt"}});
    EXPECT_TRUE(outside.exists(L"precious.txt"));
}

TEST_F(TransportBase, RefusesAListThatLeadsOutOfTheFolder)
{
    package.write(L"local.txt", "");
    for (const wchar_t* name : {L"../evil.dll", L"C:\\evil.dll", L"."})
    {
        const FileList list{{L"good.txt"}, {name}};
        EXPECT_FALSE(transport.reserveDiskSpace(list)) << name;
        mirror(list);
        EXPECT_TRUE(package.exists(L"local.txt"));
    }
}

TEST_F(TransportBase, ReservesTheMissingBytesAndNeverANegativeSum)
{
    package.write({{L"grown", Bytes(150)}, {L"partial", Bytes(40)}});
    EXPECT_EQ((FileList{{L"partial", 100}, {L"new", 7}}.BytesMissing(package.path())), 67);

    demandFreeSpace(1);
    EXPECT_TRUE(transport.reserveDiskSpace({{L"grown", 100}}));
    EXPECT_FALSE(transport.reserveDiskSpace({{L"huge", 1ull << 60}}));
    EXPECT_EQ(monitor.errorCode, JobErrorCode::DiskSpace);
    EXPECT_TRUE(trace.has(L"ERROR Job Could not reservere disk space for package app"));
}

TEST_F(TransportBase, AFileIsUnchangedByItsTimeAndDigest)
{
    const std::wstring path = package.write(L"a", "abc");
    const std::string digest = Sha1Digest().GetFileHash(path);

    EXPECT_TRUE((FileListEntry{L"a", 99, SomeTime}.IsUnchanged(path)));
    EXPECT_TRUE((FileListEntry{L"a", 3, SomeTime, false, digest}.IsUnchanged(path)));
    EXPECT_FALSE((FileListEntry{L"a", 3, SomeTime + 1, false, digest}.IsUnchanged(path)));
    EXPECT_FALSE((FileListEntry{L"a", 3, SomeTime, false, Bytes(20)}.IsUnchanged(path)));
    EXPECT_FALSE((FileListEntry{L"b", 3, -1}.IsUnchanged(package.path(L"b"))));
}

TEST(FileListOrder, PutsInfFilesLast)
{
    FileList list{{L"setup.inf"}, {L"zzz.txt"}, {L"a.INF.bak"}, {L"a.txt"}, {L"B.txt"}};
    list.Sort();
    EXPECT_THAT(NamesOf(list), ElementsAre(L"B.txt", L"a.txt", L"zzz.txt", L"setup.inf", L"a.INF.bak"));
}

TEST(BlockLoop, IsCompleteOnlyWithExactlyTheSourcesBytes)
{
    using enum BlockCopyResult::End;
    constexpr int Fails = -1;
    constexpr int Cancels = -2;
    const struct
    {
        std::optional<uint64_t> length;
        std::vector<int> reads;
        BlockCopyResult::End end;
        uint64_t copied;
    } cases[] = {
        {6, {4, 2}, Complete, 6},     {0, {}, Complete, 0},
        {{}, {4, 1, 0}, Complete, 5}, {6, {4, 0}, TooShort, 4},
        {6, {4, 4}, TooLong, 8},      {6, {4, Fails}, ReadFailed, 4},
        {9, {4, 3}, WriteFailed, 4},  {{}, {4, Cancels}, Cancelled, 4},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(&each - cases);
        JobControl control;
        std::atomic<uint64_t> progress = 0;
        size_t next = 0;
        const auto read = [&](std::span<char>) -> std::optional<size_t> {
            const int count = each.reads.at(next++);
            if (count == Cancels)
                control.cancel();
            return count == Fails ? std::nullopt : std::optional<size_t>(std::max(count, 0));
        };

        const BlockCopyResult result = CopyBlocks(control, {4, each.length, &progress}, read,
                                                  [](auto block) { return block.size() != 3; });
        EXPECT_EQ(result.end, each.end);
        EXPECT_EQ(result.copied, each.copied);
        EXPECT_EQ(progress, each.copied);
    }
}
} // namespace
