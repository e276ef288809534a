// What the transports promise, tested once and run over each transport that makes the promise.

#include "support/AgentTest.h"
#include "support/BitsDepot.h"
#include "support/DepotServer.h"
#include "support/DeviceOpens.h"
#include "support/FtpDepot.h"
#include "support/HttpDepot.h"
#include "support/RsyncDepot.h"
#include "support/ShareDepot.h"
#include "support/WebServiceDepot.h"

#include <wininet.h>

namespace
{
// Each bit says which suites a transport joins, through the RUN_OVER lines at the end, and
// FolderTransport also picks what it fetches by Packages. All must cover every bit, because
// several transports are described as All without a few: 12 bits make 4095, and a thirteenth would
// need the shift raised to 13.
enum Promise : unsigned
{
    Packages = 1 << 0,
    Folders = 1 << 1, ///< The additional files.
    Uploads = 1 << 2,
    ExistLists = 1 << 3,
    Skips = 1 << 4,   ///< Unchanged files of a folder are not fetched.
    Mirrors = 1 << 5, ///< Local files that the depot lacks are deleted.
    Resumes = 1 << 6,
    Suspends = 1 << 7,
    SparesFilesInUse = 1 << 8,
    CancelsMidway = 1 << 9,
    /// The library itself, not a program of its own, writes each listed name and deletes what the depot
    /// lacks.
    WritesListedNames = 1 << 10,
    WritesEachBlock = 1 << 11, ///< The library's block loop, not a service or a program, writes the files.
    All = (1 << 12) - 1,
};

struct Transport
{
    const char* name;
    // A function rather than a depot, so that a Transport can be copied into the parameter lists
    // and each test builds a fresh server over its own folder.
    std::unique_ptr<DepotServer> (*makeDepot)(const Folder& root);
    unsigned promises;
    /// The entry that goes with this one's for folders and packages, to list them or to measure the line.
    bool needsShare = false;
};

// Options become further constructor arguments: Make<HttpDepot, Certificate::Trusted> builds
// HttpDepot(root, Certificate::Trusted). Every instance has the same signature, so it fits the
// makeDepot pointer.
template <class Depot, auto... Options>
std::unique_ptr<DepotServer> Make(const Folder& root)
{
    return std::make_unique<Depot>(root, Options...);
}

const std::vector<Transport> Transports{
    {"Http", Make<HttpDepot>, Suspends | SparesFilesInUse | CancelsMidway | WritesEachBlock},
    {"Https", Make<HttpDepot, Certificate::Trusted>,
     Suspends | SparesFilesInUse | CancelsMidway | WritesEachBlock},
    // Wine cannot take up an FTP download in the middle, so that has a test of its own.
    {"Ftp", Make<FtpDepot>, All & ~(Packages | Mirrors | Resumes)},
    // Wine's service neither uploads nor suspends nor keeps file times, so these are tested with a stand-in.
    {"Bits", Make<BitsDepot>, All & ~(Uploads | Skips | Resumes | Suspends | WritesEachBlock), true},
    {"Rsync", Make<RsyncDepot>, All & ~(Resumes | SparesFilesInUse | WritesListedNames | WritesEachBlock),
     true},
    {"Smb", Make<ShareDepot>, All},
    {"WebService", Make<WebServiceDepot>, All},
    {"WebServiceHttps", Make<SecureWebServiceDepot>, All},
};

// GoogleTest finds this by overload, and PrintToStringParamName() makes the end of the test's name
// from it. So a transport's name must be unique and hold only letters, digits and underscores.
void PrintTo(const Transport& transport, std::ostream* stream)
{
    *stream << transport.name;
}

// Well above the 100,000 and 500,000 bytes after which the tests slow or cut the line, so that
// those points fall in the middle of the file.
constexpr size_t BigSize = 6'000'000;

/// How a disk that fills up at the first write of a downloaded file says so, in either of the system's two
/// errors for it. Under Wine it takes what fits of a block and reports success, and the next write fails.
struct DiskFilling
{
    bool takesWhatFits;
    DWORD error;
};

const DiskFilling FillingDisks[] = {
    {false, ERROR_DISK_FULL}, {true, ERROR_DISK_FULL}, {false, ERROR_HANDLE_DISK_FULL}};

void PrintTo(const DiskFilling& disk, std::ostream* stream)
{
    *stream << (disk.takesWhatFits ? "takes what fits, then " : "") << disk.error;
}

// While an object of this class lives, writes to disk files through the replaced WriteFile fail
// with the chosen error. The replacement is the last member, so it is set up after the two members
// that its lambda uses and is taken away before they are destroyed.
class FullDisk
{
public:
    explicit FullDisk(const DiskFilling& filling) : filling_(filling) {}

private:
    const DiskFilling filling_;
    std::atomic<bool> filled_ = false;
    const ImportReplacement write_ =
        REPLACE_IMPORT(WriteFile, [this](auto real, HANDLE file, const void* data, DWORD size, DWORD* count,
                                         auto overlapped) {
            // Pipes, sockets and the like are passed through, since only a disk can be full.
            if (GetFileType(file) != FILE_TYPE_DISK)
                return real(file, data, size, count, overlapped);
            // The exchange lets exactly one write through in part, even with several threads. A
            // block of 65,536 bytes would store 32,768 and report success with that count, and the
            // next write fails.
            if (filling_.takesWhatFits && !filled_.exchange(true))
                return real(file, data, size / 2, count, overlapped);
            *count = 0;
            SetLastError(filling_.error);
            return FALSE;
        });
};

/// The system's text for an error, as the trace lines give it.
std::wstring ReasonFor(DWORD error)
{
    // The text may contain placeholders, for which no arguments are given here, so the call has to
    // ignore inserts. If it finds no text, the length is 0 and the result is empty.
    std::array<wchar_t, 512> text{};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        error, 0, text.data(), static_cast<DWORD>(text.size()), nullptr);
    std::wstring reason(text.data(), length);
    // System messages end in a line break, which a trace line would not match. For a text of
    // blanks alone the search gives npos, and npos + 1 is 0, so everything is erased.
    reason.erase(reason.find_last_not_of(L" \t\r\n") + 1);
    return reason;
}

// Matches the start and the end of the line and leaves what stands between them open, so the same
// matcher serves every transport.
auto FailedToWrite(const std::wstring& path, DWORD error)
{
    return testing::AllOf(testing::StartsWith(L"ERROR"),
                          testing::EndsWith(L" " + path + L" " + ReasonFor(error)));
}

// Brings together what transfers tend to lose: an empty file, a folder without files, nesting, and
// a name whose umlauts, space, # and % have to be escaped in a URL.
const Tree NestedTree{
    {L"setup.inf", "[Setup]"},
    {L"empty.txt", ""},
    {L"bin/tool.exe", Bytes(300'000)},
    {L"bin/deep/er/gr\u00fc\u00dfe #1 100%.txt", "hello"},
    {L"hollow/", ""},
};

class EveryTransport : public AgentTest, public testing::WithParamInterface<Transport>
{
protected:
    // The transport's entry is the sole one, so no other protocol can do the work in its place.
    // The server is a member and therefore already runs when its entry is read here.
    void SetUp() override { startWith({server->entry()}); }

    bool promises(Promise promise) const { return (GetParam().promises & promise) != 0; }

    /// A failure with no code of its own has its reason only in the trace, in a line of the transport.
    bool tracedWhyItFailed() const { return trace.has(L"ERROR Job "); }

    /// Puts an old file here and a big new one on the depot.
    void publishBig(const std::wstring& name)
    {
        // The old file differs from the new one in size, 3 bytes against 6,000,000, so a transport
        // that skips unchanged files cannot take it for current.
        local.write(name, "old", SomeTime - 3600);
        depot.write(name, big);
    }

    const std::string big = Bytes(BigSize);
    const std::unique_ptr<DepotServer> server = GetParam().makeDepot(depot);
};

/// Fetches whole folders: a package where the transport carries those, else the additional files.
class FolderTransport : public EveryTransport
{
protected:
    // Replaces the base's SetUp() instead of adding to it, because the library is to start once,
    // with the complete list of entries.
    void SetUp() override
    {
        std::vector entries{server->entry()};
        if (GetParam().needsShare)
            entries.push_back(ShareEntryFor(depot));
        startWith(entries);
    }

    // FTP promises folders but no packages, so it fetches the additional files here, and the other
    // transports with Folders fetch the package app. The member folder makes the same choice and
    // must stay in step with this.
    GUID startFolder()
    {
        return promises(Packages) ? startPackage(L"app") : startJob(dll.GetAdditionalFiles, nullptr);
    }
    int32_t fetchFolder() { return finish(startFolder()).state; }

    // Declared before here and there, which are built from it in this order.
    const std::wstring folder = promises(Packages) ? L"packages/app" : L"additional";
    const Folder here = local / folder;
    const Folder there = depot / folder;

private:
    // The share may list and measure, but it must not step in for the transport under test.
    const ImportReplacement noFileFromTheShare_ =
        REPLACE_IMPORT(CreateFileW, [](auto real, const wchar_t* path, auto... rest) {
            // Transports that need no share pass untouched, which matters for Smb, whose own files
            // come from there. For Bits and Rsync, opening a path on the share fails as if access
            // were denied, while listing a folder does not go through CreateFileW and still works.
            if (!GetParam().needsShare || !std::wstring_view(path).starts_with(L"\\\\127.0.0.1\\"))
                return real(path, rest...);
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        });
};

using UploadingTransport = EveryTransport;
using ListCheckingTransport = EveryTransport;
using SuspendingTransport = EveryTransport;
using LockAwareTransport = EveryTransport;
using CancellingTransport = EveryTransport;
using DiskFillingTransport = EveryTransport;
using SkippingTransport = FolderTransport;
using MirroringTransport = FolderTransport;
using OwnMirroringTransport = FolderTransport;
using ResumingTransport = FolderTransport;
using NameCheckingTransport = FolderTransport;
using PackageTransport = FolderTransport;
using DiskFillingFolderTransport = FolderTransport;

TEST_P(EveryTransport, FetchesAConfigurationFileAndTellsItsPath)
{
    publishBig(L"dds/site.dds");

    wchar_t path[MAX_PATH];
    ASSERT_EQ(dll.GetDDS_syn(path, MAX_PATH), 1);
    EXPECT_EQ(path, local.path(L"dds/site.dds"));
    // Comparing the whole folder also shows that no temporary file was left beside the new one.
    // EXPECT_TRUE keeps a failure from printing megabytes of content.
    EXPECT_TRUE((local / L"dds").tree() == (Tree{{L"site.dds", big}}));
}

TEST_P(EveryTransport, KeepsTheOldFileWhenTheDepotHasNone)
{
    local.write(L"dds/site.dds", "old");

    EXPECT_NE(getDds(), 1);
    EXPECT_EQ(local.read(L"dds/site.dds"), "old");
}

TEST_P(EveryTransport, KeepsTheOldFileWhenTheDepotFailsMidway)
{
    publishBig(L"dds/site.dds");
    // The cut comes after 500,000 of some 6,000,000 bytes, when the transfer has begun but cannot
    // be complete.
    server->line.breakOffAfter(500'000);

    EXPECT_NE(getDds(), 1);
    EXPECT_EQ(local.read(L"dds/site.dds"), "old");
    EXPECT_TRUE(tracedWhyItFailed());

    // The same library then fetches the file, so the failure must not leave anything behind that
    // blocks a later job.
    server->line.recover();
    EXPECT_EQ(getDds(), 1);
    EXPECT_TRUE(local.read(L"dds/site.dds") == big);
}

TEST_P(CancellingTransport, KeepsTheOldFileWhenCancelledMidway)
{
    publishBig(L"dds/site.dds");
    server->line.trickleAfter(100'000);
    const GUID job = startJob(dll.GetDDS);
    // Without this wait, the cancel could come before the first byte or after the last, and the
    // test would not show what happens midway.
    ASSERT_TRUE(Eventually([&] { return server->line.isTrickling(); }));

    EXPECT_EQ(dll.CancelJob(&job), 1);
    EXPECT_EQ(finish(job).state, DOR_JOB_CANCELLED);
    EXPECT_EQ(local.read(L"dds/site.dds"), "old");
}

TEST_P(DiskFillingTransport, EndsWithTooLittleRoomAndKeepsTheOldFileWhenTheDiskIsFull)
{
    publishBig(L"dds/site.dds");
    for (const DiskFilling& filling : FillingDisks)
    {
        SCOPED_TRACE(testing::PrintToString(filling));
        // The matcher below accepts exactly one line, so those of the previous pass must be gone.
        trace.clear();
        // Lives for one pass, so the disk is whole again before the next filling is set up.
        const FullDisk disk(filling);

        const JobStatusInfo status = runJob(dll.GetDDS);
        EXPECT_EQ(status.state, DOR_JOB_FAILED);
        EXPECT_EQ(status.errorCode, DOR_ERROR_DISK_SPACE);
        EXPECT_THAT(trace.linesWith(L"Error writing file "),
                    testing::ElementsAre(FailedToWrite(local.path(L"dds\\site.dds"), filling.error)));
        EXPECT_EQ(local.read(L"dds/site.dds"), "old");
    }
}

TEST_P(EveryTransport, TellsWhetherAFileExists)
{
    depot.write(L"packages/app/setup.inf", "x");

    EXPECT_EQ(dll.FileExists_syn(local.path(L"packages/app/setup.inf").c_str()), 1);
    EXPECT_EQ(dll.FileExists_syn(local.path(L"packages/app/other.inf").c_str()), 0);
    // A transport that had to fetch the file to see it leaves no copy behind.
    EXPECT_EQ((Scratch() / L"temp/DorvaneTransport").read(L"app/setup.inf"), std::nullopt);
}

TEST_P(LockAwareTransport, FailsWhenTheOldFileCannotBeReplaced)
{
    publishBig(L"dds/site.dds");
    // Held to the end of the test, so the file is still in use when the finished download is to
    // take its place.
    const UniqueHandle inUse = local.lock(L"dds/site.dds");

    EXPECT_NE(getDds(), 1);
    EXPECT_EQ(local.read(L"dds/site.dds"), "old");
}

TEST_P(SuspendingTransport, HoldsStillWhileSuspendedAndThenFinishes)
{
    publishBig(L"dds/site.dds");
    server->line.trickleAfter(100'000);
    const GUID job = startJob(dll.GetDDS);
    ASSERT_TRUE(Eventually([&] { return server->line.isTrickling(); }));

    ASSERT_EQ(dll.SuspendJob(&job), 1);
    // The line gets its full speed back while the job is suspended. Otherwise a transfer that
    // ignored the suspension could still look still, merely because the line was slow.
    server->line.recover();
    // No event says that nothing happens. A transfer that went on would be over in a fraction of this time.
    Sleep(700);
    EXPECT_EQ(statusOf(job).state, DOR_JOB_SUSPENDED);
    EXPECT_TRUE(local.read(L"dds/site.dds") == "old");

    ASSERT_EQ(dll.ResumeJob(&job), 1);
    EXPECT_EQ(finish(job).state, DOR_JOB_SUCCEEDED);
    EXPECT_TRUE(local.read(L"dds/site.dds") == big);
}

TEST_P(UploadingTransport, UploadsLogsAndInventory)
{
    const std::string content = Bytes(100'000);
    local.write({{L"logs/agent.log", content}, {L"inventory/pc.xml", "<pc/>"}});

    EXPECT_EQ(dll.PutLog_syn(L"agent.log"), 1);
    EXPECT_EQ(dll.SendInvFile_syn(L"pc.xml"), 1);
    EXPECT_NE(dll.PutLog_syn(L"missing.log"), 1);
    // The folder must hold the one log and nothing else, so the failed upload of missing.log may
    // not leave an empty file on the depot.
    EXPECT_TRUE((depot / L"logs").tree() == (Tree{{L"agent.log", content}}));
    EXPECT_EQ(depot.read(L"inventory/pc.xml"), "<pc/>");
}

TEST_P(ListCheckingTransport, AnswersEachEntryOfAFileExistsList)
{
    depot.write(L"packages/app/setup.inf", "x");
    // The entries below point into these strings, so the strings must outlive the call.
    std::wstring paths[] = {local.path(L"packages/app/other.inf"), local.path(L"elsewhere/setup.inf"),
                            local.path(L"packages/app/setup.inf")};
    // The 9 is none of the answers accepted below, so an entry that the library leaves untouched
    // fails the test.
    FileExistEntry entries[] = {{paths[0].data(), 9}, {paths[1].data(), 9}, {paths[2].data(), 9}};
    FileExistStruct list{3, entries};

    ASSERT_EQ(dll.FileArrayExists_syn(&list), 1);
    EXPECT_EQ(entries[0].status, 0);
    // This path lies outside the folders that map to the depot, and the test lets a transport
    // answer either not there or an error.
    EXPECT_THAT(entries[1].status, testing::AnyOf(0, -1));
    EXPECT_EQ(entries[2].status, 1);
    EXPECT_EQ((Scratch() / L"temp/DorvaneTransport").read(L"app/setup.inf"), std::nullopt);
}

TEST_P(FolderTransport, FetchesANestedTreeByteForByte)
{
    there.write(NestedTree);

    EXPECT_EQ(fetchFolder(), DOR_JOB_SUCCEEDED);
    EXPECT_TRUE(here.tree() == NestedTree);
}

TEST_P(FolderTransport, FailsAndKeepsTheOldFileWhenTheDepotFailsMidway)
{
    publishBig(folder + L"/big.bin");
    server->line.breakOffAfter(500'000);

    EXPECT_EQ(fetchFolder(), DOR_JOB_FAILED);
    EXPECT_EQ(here.read(L"big.bin"), "old");
    EXPECT_EQ(dll.PackageExist(L"app"), 0);
    EXPECT_TRUE(tracedWhyItFailed());
}

TEST_P(SkippingTransport, MovesNoFileDataTheSecondTime)
{
    there.write(NestedTree);
    ASSERT_EQ(fetchFolder(), DOR_JOB_SUCCEEDED);
    const uint64_t firstRun = server->line.bytesSent();
    // The big file alone has 300,000 bytes, so this shows that the data does pass through the
    // measured line. Without it, the bound for the second run would also hold for a line that
    // carried nothing.
    ASSERT_GT(firstRun, 300'000u);

    EXPECT_EQ(fetchFolder(), DOR_JOB_SUCCEEDED);
    // Leaves room for lists and headers, but not for the 300,000 bytes of tool.exe.
    EXPECT_LT(server->line.bytesSent() - firstRun, 5'000u);
    EXPECT_TRUE(here.tree() == NestedTree);
}

TEST_P(MirroringTransport, DeletesWhatTheDepotLacks)
{
    there.write(NestedTree);
    // Covers a file at the top, a file beside one that stays, and a file two folders down. The
    // trees must be equal, so the emptied folders gone and gone/deep have to go as well.
    here.write({{L"stale.txt", "x"}, {L"gone/deep/file", "x"}, {L"bin/stale.dll", "x"}});

    EXPECT_EQ(fetchFolder(), DOR_JOB_SUCCEEDED);
    EXPECT_TRUE(here.tree() == NestedTree);
}

// rsync writes the listed names itself, so a folder can hold these as plain files, which a plain path would
// not reach or would take for a device; an inf file would stay beside the depot's.
TEST_P(OwnMirroringTransport, DeletesFilesThatAPlainPathWouldMiss)
{
    there.write(NestedTree);
    // Windows drops trailing dots and spaces from a plain path, so deleting "empty.txt." that way
    // would hit the depot's empty.txt and leave the stale file. Names such as COM1.log or nul can
    // lead to a device instead of a file.
    here.write({{L"COM1.log", "x"},
                {L"aux.h", "x"},
                {L"sub/lpt1.log", "x"},
                {L"bin/prn.log", "x"},
                {L"nul/a", "x"},
                {L"plain.", "x"},
                {L"plain ", "x"},
                {L"PRN.", "x"},
                {L"COM1 ", "x"},
                {L"empty.txt.", "x"},
                {L"bin/tool.exe ", "x"},
                {L"dir./a", "x"},
                {L"CON./b", "x"},
                {L"hollow./", ""}});
    // Set up after the test's own writes, so that what it reports comes from the fetch.
    const DeviceOpens devices;

    EXPECT_EQ(fetchFolder(), DOR_JOB_SUCCEEDED);
    EXPECT_TRUE(here.tree() == NestedTree);
    EXPECT_THAT(devices.paths(), testing::IsEmpty());
}

TEST_P(OwnMirroringTransport, FailsWhenItCannotListTheLocalFolder)
{
    there.write(NestedTree);
    here.write(L"stale.txt", "x");
    // Hides the fixture's member of the same name for the rest of this test.
    const std::wstring local = here.path();
    const ImportReplacement unreadable =
        REPLACE_IMPORT(FindFirstFileW, [&](auto real, const wchar_t* pattern, auto... rest) {
            // The pattern must equal the library's own, character for character. Were the library
            // to list with another one, the error would not be injected and the job would succeed,
            // which fails the test.
            if (std::wstring_view(pattern) != local + L"\\*.*")
                return real(pattern, rest...);
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        });

    EXPECT_EQ(fetchFolder(), DOR_JOB_FAILED);
    EXPECT_THAT(trace.linesWith(L"Could not list directory "),
                testing::Contains(testing::AllOf(
                    testing::StartsWith(L"ERROR"),
                    testing::EndsWith(L" " + local + L". " + ReasonFor(ERROR_ACCESS_DENIED)))));
    // A folder that could not be read must not pass for an empty one: the job fails, and the stale
    // file is still there.
    EXPECT_EQ(here.read(L"stale.txt"), "x");
}

TEST_P(OwnMirroringTransport, FailsWhenItCannotDeleteWhatTheDepotDropped)
{
    there.write(NestedTree);
    here.write({{L"stale.txt", "x"}, {L"gone.txt", "y"}});
    const std::wstring stale = here.path(L"stale.txt");
    // Another program has it open, as a running program has its own file.
    const UniqueHandle held = here.lock(L"stale.txt");

    EXPECT_EQ(fetchFolder(), DOR_JOB_FAILED);
    EXPECT_THAT(trace.linesWith(L"Could not delete local file "),
                testing::Contains(testing::AllOf(
                    testing::StartsWith(L"ERROR"),
                    testing::EndsWith(L" " + stale + L". " + ReasonFor(ERROR_SHARING_VIOLATION)))));
    // The others go all the same.
    EXPECT_FALSE(here.exists(L"gone.txt"));
}

TEST_P(ResumingTransport, GoesOnWhereItBrokeOff)
{
    publishBig(folder + L"/big.bin");
    server->line.breakOffAfter(BigSize / 2);
    ASSERT_EQ(fetchFolder(), DOR_JOB_FAILED);

    server->line.recover();
    // Counted before the second fetch, so that the bytes of the broken one are left out. Starting
    // over would send at least 6,000,000 bytes, going on sends about 3,000,000, and the limit is
    // 4,000,000.
    const uint64_t firstRun = server->line.bytesSent();
    EXPECT_EQ(fetchFolder(), DOR_JOB_SUCCEEDED);
    EXPECT_LT(server->line.bytesSent() - firstRun, BigSize * 2 / 3);
    EXPECT_TRUE(here.tree() == (Tree{{L"big.bin", big}}));
}

TEST_P(NameCheckingTransport, RefusesListedDeviceNamesAndWritesNothing)
{
    here.write(L"kept", "kept");
    // The names vary in case, extension, a blank before the extension, folder depth and place: in
    // aux/readme the device is the folder. Windows also takes the superscript one in the last name
    // for a digit, as in COM1.
    for (const wchar_t* name :
         {L"COM1.log", L"sub/lpt1.inf", L"Nul .txt", L"CONOUT$", L"aux/readme", L"com\u00B9.txt"})
    {
        // Each pass starts from an empty depot folder, so that a refusal can be put down to this
        // one name.
        there.remove();
        there.write({{L"a.txt", "a"}, {name, "for a device"}});
        trace.clear();

        EXPECT_EQ(fetchFolder(), DOR_JOB_FAILED) << name;
        EXPECT_TRUE(trace.has(L"The file list holds a name that leads out of its folder: ")) << name;
        // The harmless a.txt must not arrive either, and kept, which the depot lacks, must not be
        // deleted. So the list has to be refused as a whole before the folder is touched.
        EXPECT_TRUE(here.tree() == (Tree{{L"kept", "kept"}})) << name;
    }
}

TEST_P(DiskFillingFolderTransport, EndsWithTooLittleRoomAndKeepsTheOldFileWhenTheDiskIsFull)
{
    publishBig(folder + L"/big.bin");
    for (const DiskFilling& filling : FillingDisks)
    {
        SCOPED_TRACE(testing::PrintToString(filling));
        trace.clear();
        const FullDisk disk(filling);

        const JobStatusInfo status = finish(startFolder());
        EXPECT_EQ(status.state, DOR_JOB_FAILED);
        EXPECT_EQ(status.errorCode, DOR_ERROR_DISK_SPACE);
        EXPECT_THAT(trace.linesWith(L"Error writing file "),
                    testing::ElementsAre(FailedToWrite(here.path(L"big.bin"), filling.error)));
        EXPECT_EQ(here.read(L"big.bin"), "old");
    }
}

TEST_P(PackageTransport, TakesAPackageOutOfTheCacheUntilItsUpdateHasArrived)
{
    there.write({{L"a.txt", "one"}, {L"big.bin", "one"}, {L"stale.txt", "one"}});
    ASSERT_EQ(fetchFolder(), DOR_JOB_SUCCEEDED);
    ASSERT_EQ(dll.PackageExist(L"app"), 1);

    // What the folder holds in the middle is what a kill would leave.
    there.remove(L"stale.txt");
    // "one" and "two" have the same length, so a transport that skips unchanged files can tell
    // a.txt apart by its time alone. The big file makes the transfer long enough to be caught in
    // the middle.
    there.write({{L"a.txt", "two"}, {L"big.bin", big}}, SomeTime + 60);
    server->line.trickleAfter(100'000);
    const GUID job = startFolder();
    ASSERT_TRUE(Eventually([&] { return server->line.isTrickling(); }));
    // The package must stop counting while the job still runs, because its folder may now hold a
    // mixture of old and new files.
    EXPECT_EQ(dll.PackageExist(L"app"), 0);
    EXPECT_EQ(statusOf(job).state, DOR_JOB_RUNNING);
    server->line.breakOffAfter(0);
    EXPECT_EQ(finish(job).state, DOR_JOB_FAILED);
    // The failure must not bring the package back into the cache; that takes the complete fetch
    // below.
    EXPECT_EQ(dll.PackageExist(L"app"), 0);

    server->line.recover();
    EXPECT_EQ(fetchFolder(), DOR_JOB_SUCCEEDED);
    EXPECT_EQ(dll.PackageExist(L"app"), 1);
    EXPECT_EQ(here.read(L"a.txt"), "two");
    EXPECT_TRUE(here.read(L"big.bin") == big);
    EXPECT_FALSE(here.exists(L"stale.txt"));
}

// A transport must have all the bits asked for. Folders | Mirrors | WritesListedNames leaves Bits,
// Smb and the two web services, since Ftp lacks Mirrors and Rsync lacks WritesListedNames. With 0,
// every transport stays.
auto Promising(unsigned promises)
{
    std::vector<Transport> transports = Transports;
    std::erase_if(transports, [&](const Transport& each) { return (each.promises & promises) != promises; });
    return testing::ValuesIn(transports);
}

using RefusingDepot = AgentTest;

TEST_F(RefusingDepot, GivesAccessDeniedOnlyOverTheShare)
{
    // The web servers refuse every account, the FTP server a wrong password, and the share's stand-in answers
    // as a share that refuses does.
    const std::string everyoneRefused = "auth_basic depot; auth_basic_user_file /dev/null;";
    const Nginx web({.root = depot, .login = false, .directives = everyoneRefused});
    const WebServiceDepot service(depot);
    // The service itself asks for no account, so this nginx stands before it to refuse, and the
    // entry's port is changed to lead here.
    const Nginx serviceFront({.proxyTo = service.port(), .login = false, .directives = everyoneRefused});
    const FtpDepot ftp(depot);
    const Parameters webPort{{L"Port", std::to_wstring(web.port())}};
    ProtocolEntry serviceEntry = service.entry();
    serviceEntry.parameters[L"Port"] = std::to_wstring(serviceFront.port());
    startWith({ShareEntryFor(depot)});
    depot.write(L"dds/site.dds", "dds");

    // Keeps the user's name and swaps just the password, so that the FTP server itself does the
    // refusing.
    const auto wrongPassword = [] {
        return REPLACE_IMPORT(InternetConnectW,
                              [](auto real, HINTERNET session, const wchar_t* server, INTERNET_PORT port,
                                 const wchar_t* user, const wchar_t*, auto... rest) {
                                  return real(session, server, port, user, L"wrong", rest...);
                              });
    };
    // One row for each way to be refused. Only a share that answers with access denied gives that
    // code. A failed logon, on the share or over FTP, counts as unreachable, and the web protocols
    // return a plain 0 with the reason in the trace.
    const struct
    {
        ProtocolEntry entry;
        DWORD shareRefusal;
        bool refusesThePassword;
        int32_t code;
        std::wstring line;
    } cases[] = {
        {ShareEntryFor(depot), ERROR_ACCESS_DENIED, false, DOR_ERROR_ACCESS_DENIED,
         L"ERROR SMB Session Manager Error creating connection to \\\\127.0.0.1\\"},
        {ShareEntryFor(depot), ERROR_LOGON_FAILURE, false, DOR_ERROR_UNREACHABLE,
         L"ERROR SMB Session Manager Error creating connection to \\\\127.0.0.1\\"},
        {serviceEntry, 0, false, 0, L"ERROR Job WebService HttpEndRequest failed, HTTP Status 401"},
        {EntryFor(L"HTTP", L"", webPort), 0, false, 0,
         L"ERROR Job Http ComJobHttp HttpEndRequest status 401"},
        {EntryFor(L"BITS", L"", webPort), 0, false, 0, L"ERROR Job Bits Errornumber"},
        {ftp.entry(), 0, true, DOR_ERROR_UNREACHABLE,
         L"ERROR Job Ftp Error creating connection to 127.0.0.1"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.entry.type + L" " + std::to_wstring(each.shareRefusal));
        config.protocols = {each.entry};
        reload();
        network.refuse(L"127.0.0.1", each.shareRefusal);
        // Ends with the pass, so that a wrong password does not reach the row after it.
        std::optional<ImportReplacement> refusal;
        if (each.refusesThePassword)
            refusal.emplace(wrongPassword());
        // Cleared after the reload, so that the line looked for below comes from this row's
        // download.
        trace.clear();

        EXPECT_EQ(getDds(), each.code);
        EXPECT_TRUE(trace.has(each.line));
        EXPECT_FALSE(local.exists(L"dds/site.dds"));
    }
}

// The empty first argument leaves the tests without a prefix. The suites are partly aliases of one
// class, but GoogleTest goes by the name as written, so each alias can have transports of its own.
#define RUN_OVER(suite, promises)                                                                            \
    INSTANTIATE_TEST_SUITE_P(, suite, Promising(promises), testing::PrintToStringParamName())

RUN_OVER(EveryTransport, 0);
RUN_OVER(UploadingTransport, Uploads);
RUN_OVER(ListCheckingTransport, ExistLists);
RUN_OVER(SuspendingTransport, Suspends);
RUN_OVER(LockAwareTransport, SparesFilesInUse);
RUN_OVER(CancellingTransport, CancelsMidway);
RUN_OVER(DiskFillingTransport, WritesEachBlock);
RUN_OVER(FolderTransport, Folders);
RUN_OVER(SkippingTransport, Folders | Skips);
RUN_OVER(MirroringTransport, Folders | Mirrors);
RUN_OVER(OwnMirroringTransport, Folders | Mirrors | WritesListedNames);
// Runs over Smb and the two web services, the transports that have both bits.
RUN_OVER(ResumingTransport, Folders | Resumes);
RUN_OVER(NameCheckingTransport, Folders | WritesListedNames);
RUN_OVER(PackageTransport, Folders | Packages);
RUN_OVER(DiskFillingFolderTransport, Folders | WritesEachBlock);
} // namespace
