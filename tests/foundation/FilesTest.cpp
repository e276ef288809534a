#include "foundation/files/Files.h"

#include "foundation/files/FileFind.h"
#include "foundation/files/WriteLocalEntity.h"
#include "support/DeviceOpens.h"
#include "support/Linux.h"
#include "support/UnitTest.h"

namespace
{
using Files = UnitTest;

TEST_F(Files, WorkAtAnyPathLength)
{
    const std::wstring level(120, L'd');
    const std::wstring name = L"top\\" + level + L'\\' + level + L'\\' + level + L"\\file";
    const std::wstring path = scratch.path(name);
    ASSERT_TRUE(CreateDirectoryPath(path, PathNames::File));
    EXPECT_FALSE(PathExists(path));

    scratch.write(name, "12345");
    EXPECT_TRUE(PathExists(path));
    EXPECT_EQ(ReadWholeFile(path), "12345");
    EXPECT_EQ(GetFileSize64(path), 5u);
    EXPECT_EQ(RemainingFileBytes(path, 3), -2);
    EXPECT_TRUE(SetFileWriteTime(path, SomeTime + 7));
    EXPECT_EQ(scratch.time(name), SomeTime + 7);
    EXPECT_TRUE(FileWriteTimeEquals(path, SomeTime + 7));

    EXPECT_TRUE(DeleteDirectoryTree(scratch.path(L"top")));
    EXPECT_EQ(scratch.tree(), Tree{});
    EXPECT_EQ(RemainingFileBytes(path, 3), 3);
    EXPECT_FALSE(SetFileWriteTime(path, SomeTime));
}

TEST_F(Files, AFolderCountsAsCreatedOnlyWhenItIsOne)
{
    EXPECT_TRUE(CreateDirectoryPath(scratch.path(L"a\\b"), PathNames::Directory));
    EXPECT_TRUE(CreateDirectoryPath(scratch.path(L"a\\b") + L'\\', PathNames::Directory));
    EXPECT_FALSE(CreateDirectoryPath(scratch.write(L"file", "x"), PathNames::Directory));
    EXPECT_FALSE(CreateDirectoryPath(scratch.path(L"file\\a"), PathNames::File));
    EXPECT_FALSE(CreateDirectoryPath(L"", PathNames::Directory));
    EXPECT_FALSE(CreateDirectoryPath(L"", PathNames::File));
    EXPECT_EQ(scratch.tree(), (Tree{{L"a/b/", ""}, {L"file", "x"}}));
}

TEST_F(Files, DeletingATreeTakesReadOnlyFilesButNotWhatALinkPointsTo)
{
    scratch.write(L"kept/file", "x");
    SetFileAttributesW(scratch.write(L"tree/sub/file", "x").c_str(), FILE_ATTRIBUTE_READONLY);
    scratch.makeLink(L"tree/link", scratch / L"kept");
    scratch.makeLink(L"link", scratch / L"kept");

    // Wine cannot remove a link to a folder.
    const auto unlink = REPLACE_IMPORT(RemoveDirectoryW, [](auto real, const wchar_t* path) {
        if (GetFileAttributesW(path) & FILE_ATTRIBUTE_REPARSE_POINT)
            return RunLinux({"rm", LinuxPath(path)}) == 0;
        return real(path) != FALSE;
    });
    EXPECT_TRUE(DeleteDirectoryTree(scratch.path(L"tree")));
    EXPECT_TRUE(DeleteDirectoryTree(scratch.path(L"link")));
    EXPECT_EQ(scratch.tree(), (Tree{{L"kept/file", "x"}}));
}

TEST_F(Files, DeletingATreeFailsOnAnOpenFile)
{
    scratch.write(L"tree/sub/file", "x");
    const UniqueHandle open = scratch.lock(L"tree/sub/file");
    EXPECT_FALSE(DeleteDirectoryTree(scratch.path(L"tree")));
    EXPECT_FALSE(DeleteDirectoryTree(scratch.path(L"missing")));
    EXPECT_TRUE(scratch.exists(L"tree/sub/file"));
}

TEST_F(Files, AnEmptiedBranchGoesUpToTheRootAndNoFurther)
{
    scratch.write({{L"root/a/b/file", ""},
                   {L"root/a/other", ""},
                   {L"root/a/.dot/file", ""},
                   {L"root/c/d/file", ""},
                   {L"root/c/e/file", ""},
                   {L"root2/a/file", ""},
                   {L"out/file", ""}});
    const std::wstring root = scratch.path(L"root");
    for (const wchar_t* file : {L"\\a\\b\\file", L"\\c\\d\\file", L"2\\a\\file", L"\\..\\out\\file"})
        EXPECT_TRUE(DeleteFileAndEmptyParents(root, root + file)) << file;
    EXPECT_EQ(scratch.tree(), (Tree{{L"root/c/e/file", ""}, {L"root2/a/", ""}, {L"out/", ""}}));

    EXPECT_FALSE(DeleteFileAndEmptyParents(root, root + L"\\c\\e\\missing"));
    EXPECT_EQ((scratch / L"root").tree(), Tree{});
    EXPECT_TRUE(scratch.exists(L"root"));
}

// A program of its own, such as rsync, may write such names, and everything after it must take them as files.
TEST_F(Files, ReachFilesThatBearTheNameOfADevice)
{
    const DeviceOpens devices;
    scratch.write({{L"pkg/COM1.log", "1"},
                   {L"pkg/aux.h", "22"},
                   {L"pkg/prn.log", "333"},
                   {L"pkg/sub/lpt1.inf", "4"},
                   {L"pkg/nul/CON", "5"},
                   {L"pkg/kept", "6"}});
    const std::wstring folder = scratch.path(L"pkg");

    EXPECT_TRUE(PathExists(folder + L"\\COM1.log"));
    EXPECT_EQ(ReadWholeFile(folder + L"\\COM1.log"), "1");
    EXPECT_EQ(GetFileSize64(folder + L"\\aux.h"), 2u);
    EXPECT_TRUE(SetFileWriteTime(folder + L"\\prn.log", SomeTime + 7));
    EXPECT_EQ(GetFileWriteTime(folder + L"\\prn.log"), SomeTime + 7);
    EXPECT_TRUE(DirectoryExists(folder + L"\\nul"));
    EXPECT_TRUE(WriteLocalEntity::WriteWholeFile(folder + L"\\aux.h", "new", SomeTime));
    EXPECT_EQ(scratch.read(L"pkg/aux.h"), "new");

    EXPECT_TRUE(RemoveFile(folder + L"\\COM1.log"));
    EXPECT_TRUE(RemoveFile(folder + L"\\sub\\lpt1.inf"));
    EXPECT_EQ(
        (scratch / L"pkg").tree(),
        (Tree{{L"aux.h", "new"}, {L"prn.log", "333"}, {L"nul/CON", "5"}, {L"sub/", ""}, {L"kept", "6"}}));
    EXPECT_TRUE(DeleteDirectoryTree(folder));
    EXPECT_EQ(scratch.tree(), Tree{});
    EXPECT_THAT(devices.paths(), testing::IsEmpty());
}

TEST_F(Files, AreIdenticalOnlyWhenEveryByteWasCompared)
{
    const std::string content = Bytes(128 * 1024);
    const std::wstring first = scratch.write(L"first", content);
    EXPECT_TRUE(FilesAreIdentical(first, scratch.write(L"second", content)));
    EXPECT_TRUE(FilesAreIdentical(scratch.write(L"empty", ""), scratch.write(L"second", "")));
    EXPECT_FALSE(FilesAreIdentical(first, scratch.write(L"second", content + 'x')));
    EXPECT_FALSE(FilesAreIdentical(scratch.write(L"third", content + 'y'), scratch.path(L"second")));
    EXPECT_FALSE(FilesAreIdentical(scratch.path(L"missing"), scratch.path(L"missing")));

    const auto broken = FAIL_IMPORT(ReadFile, FALSE, ERROR_CRC);
    EXPECT_FALSE(FilesAreIdentical(first, first));
    EXPECT_EQ(ReadWholeFile(first), std::nullopt);
}

TEST_F(Files, AWriteGoesOnWithWhatTheDiskDidNotTakeOfABlock)
{
    // A disk that is filling up may take only a part of each write and report success. This one has room for
    // the block and no more.
    const std::string block = Bytes(2500);
    DWORD room = 2500;
    const auto piecemeal =
        REPLACE_IMPORT(WriteFile, [&](auto real, HANDLE file, const void* data, DWORD size, auto... rest) {
            const DWORD taken = std::min({size, room, DWORD{1000}});
            room -= taken;
            return real(file, data, taken, rest...);
        });
    {
        const UniqueHandle file = OpenFileHandle(scratch.path(L"file"), GENERIC_WRITE, 0, CREATE_NEW);
        EXPECT_EQ(WriteBlock(file.get(), block), block.size());
    }
    EXPECT_TRUE(scratch.read(L"file") == block);
}

TEST_F(Files, TheScratchFolderLiesInTheTemporaryFolder)
{
    EXPECT_EQ(GetTransportTempDir(), Scratch().path(L"temp\\DorvaneTransport"));
}

TEST_F(Files, ASearchListsEveryEntryAndTellsAnEndFromABreak)
{
    scratch.write({{L"file", "123"}, {L".folder/inner", ""}});
    FileFind search;
    EXPECT_FALSE(search.FindNext());

    std::vector<std::wstring> names;
    for (bool found = search.FindFirst(scratch.path() + L"\\*.*"); found; found = search.FindNext())
    {
        if (!search.IsDots())
            names.push_back(search.GetFileName() + (search.IsDirectory() ? L"/" : L""));
    }
    EXPECT_THAT(names, testing::UnorderedElementsAre(L"file", L".folder/"));
    EXPECT_TRUE(search.ReachedEnd());

    ASSERT_TRUE(search.FindFirst(scratch.path(L"file")));
    EXPECT_EQ(search.GetSize(), 3u);
    EXPECT_EQ(search.GetLastWriteTime(), SomeTime);

    const auto broken = FAIL_IMPORT(FindNextFileW, FALSE, ERROR_NETNAME_DELETED);
    EXPECT_FALSE(search.FindNext());
    EXPECT_FALSE(search.ReachedEnd());
    EXPECT_EQ(search.GetFileName(), L"");
}
} // namespace
