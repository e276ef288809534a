// What a host cannot bring about or see through the exports.

#include "smb/ComJobSmb.h"

#include "foundation/system/Machine.h"
#include "foundation/text/Text.h"
#include "smb/ComSMBSessionManager.h"
#include "support/Configuration.h"
#include "support/JobDescriptions.h"
#include "support/NetworkProvider.h"
#include "support/UnitTest.h"

#include <lm.h>

namespace
{
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

class ComJobSmbTest : public UnitTest
{
protected:
    ~ComJobSmbTest() override
    {
        ComSMBSessionManager::getInstance().closeAllConnections();
        ComSMBSessionManager::getInstance().stopScheduleThread();
    }

    ComJobDescription describe(JobType type, const std::wstring& file, Parameters parameters = {},
                               JobKind kind = JobKind::Single) const
    {
        parameters.merge(ShareEntryFor(depot).parameters);
        parameters.insert({{JobKey::Servername, L"localhost"},
                           {JobKey::Username, DepotUser},
                           {JobKey::Password, DepotPassword},
                           {JobKey::LocalDir, local.path()},
                           {JobKey::LocalFileName, file},
                           {JobKey::RemoteFileName, file}});
        return DescriptionWith(type, kind, parameters);
    }

    bool run(ComJobDescription description)
    {
        monitor.reset();
        monitor.errorCode = JobErrorCode::None;
        ComJobSmb job({id, description, monitor, control});
        const bool succeeded = job.run();
        lastError = job.lastError;
        failureClass = job.failureClass;
        rate = job.bandwidthKbits;
        return succeeded;
    }

    bool checkServer(const Parameters& parameters = {})
    {
        return run(describe(JobType::ServerCheck, L"", parameters));
    }

    static auto readsBringNothing()
    {
        return REPLACE_IMPORT(ReadFile, [](auto, HANDLE, void*, DWORD, DWORD* count, auto) {
            *count = 0;
            return TRUE;
        });
    }

    const Folder depot = scratch / L"depot";
    const Folder local = scratch / L"agent";
    NetworkProvider network;
    const GUID id{};
    ComJobMonitor monitor;
    JobControl control;

    std::wstring lastError;
    FailureClass failureClass = FailureClass::None;
    double rate = 0;
};

TEST_F(ComJobSmbTest, TellsWhyItCouldNotConnect)
{
    const std::pair<DWORD, JobErrorCode> cases[] = {{ERROR_ACCESS_DENIED, JobErrorCode::AccessDenied},
                                                    {ERROR_BAD_NET_NAME, JobErrorCode::NameNotFound},
                                                    {ERROR_BAD_NETPATH, JobErrorCode::Unreachable}};
    for (const auto& [error, code] : cases)
    {
        network.refuse(L"localhost", error);
        EXPECT_FALSE(checkServer());
        EXPECT_EQ(monitor.errorCode, code) << error;
        EXPECT_EQ(failureClass, FailureClass::Connection);
    }
}

TEST_F(ComJobSmbTest, ConnectsNeitherWhenLocalNorWhenCancelled)
{
    EXPECT_TRUE(checkServer({{JobKey::Location, L"1"}}));
    control.cancel();
    EXPECT_FALSE(checkServer());
    EXPECT_THAT(network.sessions(), IsEmpty());
}

TEST_F(ComJobSmbTest, QualifiesLocalAccountsOnlyOutsideADomain)
{
    NETSETUP_JOIN_STATUS joined = NetSetupWorkgroupName;
    const auto join =
        REPLACE_IMPORT(NetGetJoinInformation, [&](auto real, auto server, auto name, auto status) {
            const auto result = real(server, name, status);
            *status = joined;
            return result;
        });
    const auto connectsAs = [&](const std::wstring& user) {
        checkServer({{JobKey::Username, user}});
        return network.lastUser();
    };

    const std::wstring machine = GetLocalComputerName() + L"\\";
    EXPECT_EQ(connectsAs(L"bob"), machine + L"bob");
    EXPECT_EQ(connectsAs(L".\\bob"), machine + L"bob");
    EXPECT_EQ(connectsAs(L"CORP\\bob"), L"CORP\\bob");
    EXPECT_EQ(connectsAs(L".\\"), L".\\");
    joined = NetSetupDomainName;
    EXPECT_EQ(connectsAs(L"bob"), L"bob");
}

TEST_F(ComJobSmbTest, RetriesByAddressAndChangesOnlyTheServerOfThePath)
{
    depot.write(L"localhost/a.txt", "a");
    network.refuse(L"localhost", ERROR_SESSION_CREDENTIAL_CONFLICT);
    const std::wstring folder = depot.sharePath(L"localhost");
    const auto job = describe(JobType::AdditionalFile, L"a.txt", {{L"RemoteDirAdditionalFiles", folder}});

    EXPECT_TRUE(run(job));
    EXPECT_EQ(local.read(L"a.txt"), "a");
    EXPECT_TRUE(trace.hasInOrder({L"File found: \\\\127.0.0.1\\" + folder + L"\\a.txt",
                                  L"\\\\127.0.0.1\\" + folder + L" is decremented to 0."}));

    network.refuse(L"127.0.0.1", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(run(job));
    EXPECT_EQ(monitor.errorCode, JobErrorCode::AccessDenied);

    network.refuse(L"no..host", ERROR_SESSION_CREDENTIAL_CONFLICT);
    EXPECT_FALSE(checkServer({{JobKey::Servername, L"no..host"}}));
    EXPECT_EQ(lastError, L"Could not resolve IP adresse for no..host");
    EXPECT_EQ(monitor.errorCode, JobErrorCode::Unreachable);
}

TEST_F(ComJobSmbTest, ListsAPackageForAnotherTransportWithItsSetupFileLast)
{
    (depot / L"packages/app").write({{L"a.inf", "1"}, {L"bin/z.exe", "22"}, {L"hollow/", ""}});
    auto description = describe(JobType::Package, L"", {{JobKey::PackagePath, L"app"}}, JobKind::List);

    FileList list;
    ASSERT_TRUE(ComJobSmb({id, description, monitor, control}).listFiles(list));
    const auto named = [](const wchar_t* name) { return testing::Field(&FileListEntry::name, name); };
    EXPECT_THAT(list, ElementsAre(named(L"bin\\z.exe"), named(L"hollow\\"), named(L"a.inf")));
    EXPECT_TRUE(trace.has(L" is decremented to 0."));

    network.refuse(L"localhost", ERROR_BAD_NETPATH);
    EXPECT_FALSE(ComJobSmb({id, description, monitor, control}).listFiles(list));
    EXPECT_TRUE(trace.has(L"ERROR Job Smb Transport SMB has no connection"));
}

TEST_F(ComJobSmbTest, KeepsTheOldFileAndSaysWhyWhenTheCopyFails)
{
    depot.write(L"additional/a.bin", Bytes(100'000));
    local.write(L"a.bin", "old", SomeTime - 60);
    const std::wstring source = L"\\\\localhost\\" + depot.sharePath(L"additional\\a.bin");
    const auto expectFailure = [&](ImportReplacement fault, const std::wstring& reason) {
        EXPECT_FALSE(run(describe(JobType::AdditionalFile, L"a.bin")));
        fault.undo();
        EXPECT_THAT(lastError, StartsWith(reason));
        EXPECT_TRUE(trace.has(L"ERROR Job Smb " + lastError)) << lastError;
        EXPECT_EQ(local.read(L"a.bin"), "old");
    };

    const std::wstring unwritten = L"Could not write destination file " + local.path(L"a.bin");
    expectFailure(readsBringNothing(),
                  L"Source file " + source + L" ended after 0 of the 100000 bytes listed");
    expectFailure(FAIL_IMPORT(WriteFile, FALSE, ERROR_DISK_FULL), unwritten);
    expectFailure(FAIL_IMPORT(ReadFile, FALSE, ERROR_NETNAME_DELETED),
                  L"Could not read source file " + source + L" " + GetErrorText(ERROR_NETNAME_DELETED));
    // A file that has grown since it was listed.
    expectFailure(REPLACE_IMPORT(ReadFile,
                                 [](auto real, HANDLE file, void* into, DWORD size, DWORD* count, auto wait) {
                                     const BOOL read = real(file, into, size, count, wait);
                                     if (*count > 0)
                                         *count = size;
                                     return read;
                                 }),
                  L"Source file " + source + L" is longer than the 100000 bytes listed");
}

TEST_F(ComJobSmbTest, CopiesThroughOneBlockAndOpensEachFileOnce)
{
    depot.write(L"additional/a.bin", Bytes(100'000));
    std::set<std::pair<void*, DWORD>> blocks;
    const auto reads =
        REPLACE_IMPORT(ReadFile, [&](auto real, HANDLE file, void* into, DWORD size, auto... rest) {
            blocks.emplace(into, size);
            return real(file, into, size, rest...);
        });
    std::multiset<std::wstring> opened;
    const auto opens = REPLACE_IMPORT(CreateFileW, [&](auto real, const wchar_t* path, auto... rest) {
        opened.insert(path);
        return real(path, rest...);
    });

    ASSERT_TRUE(run(describe(JobType::AdditionalFile, L"a.bin")));
    EXPECT_THAT(blocks, ElementsAre(testing::Pair(testing::_, 32'768)));
    EXPECT_EQ(opened.count(local.path(L"a.bin")), 1u);
    EXPECT_EQ(opened.count(L"\\\\localhost\\" + depot.sharePath(L"additional/a.bin")), 1u);
    EXPECT_EQ(monitor.bytesDone, 100'000u);
}

TEST_F(ComJobSmbTest, MeasuresUnbufferedInWholeBlocksThatFitTheAssumedSpeed)
{
    DWORD flags = 0;
    const auto opens = REPLACE_IMPORT(CreateFileW, [&](auto real, auto... arguments) {
        flags = std::get<5>(std::tuple(arguments...));
        return real(arguments...);
    });
    // Wine reads anything. Windows refuses an unbuffered read that is not whole sectors into memory that
    // begins at one.
    std::vector<DWORD> sizes;
    const auto reads =
        REPLACE_IMPORT(ReadFile, [&](auto real, HANDLE file, void* into, DWORD size, auto... rest) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(into) % 4096, 0u);
            sizes.push_back(size);
            if (size % 512 != 0)
            {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            return real(file, into, size, rest...);
        });

    struct Case
    {
        size_t fileSize;
        const wchar_t* assumedSpeed;
        std::vector<DWORD> sizesAsked;
    };
    for (const auto& [fileSize, speed, sizesAsked] :
         {Case{65'536, L"0", std::vector<DWORD>(16, 4096)}, Case{65'536, L"1", {32'768, 32'768}},
          Case{1000, L"0", {4096}}, Case{5000, L"0", {4096, 4096}}, Case{5000, L"1", {32'768}}})
    {
        depot.write(L"additional/probe", Bytes(fileSize));
        sizes.clear();
        EXPECT_TRUE(run(describe(JobType::BandwidthMeasurement, L"probe", {{JobKey::AssumedSpeed, speed}})));
        EXPECT_EQ(sizes, sizesAsked);
        EXPECT_GT(rate, 0);
    }
    EXPECT_EQ(flags, FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING);
    EXPECT_FALSE(local.exists());

    const auto changed = [&](ImportReplacement, size_t fileSize) {
        depot.write(L"additional/probe", Bytes(fileSize));
        EXPECT_FALSE(run(describe(JobType::BandwidthMeasurement, L"probe")));
        EXPECT_EQ(rate, 0);
    };
    changed(readsBringNothing(), 5000);
    EXPECT_TRUE(trace.has(L"Number of read bytes 0 unequal to bytes to read: 5000. No measurement!"));
    // A file that has grown since it was listed.
    changed(REPLACE_IMPORT(ReadFile,
                           [](auto, HANDLE, void*, DWORD size, DWORD* count, auto) {
                               *count = size;
                               return TRUE;
                           }),
            1000);
    EXPECT_TRUE(trace.has(L"Number of read bytes 0 unequal to bytes to read: 1000. No measurement!"));
}

TEST_F(ComJobSmbTest, AServerCheckTakesATokenOnlyWhenAskedAndGivesItBack)
{
    auto check = describe(JobType::ServerCheck, L"", {{JobKey::TokenDir, depot.sharePath(L"pool")}});
    EXPECT_TRUE(run(check));

    check.useToken = true;
    EXPECT_FALSE(run(check));
    EXPECT_EQ(monitor.errorCode, JobErrorCode::NoToken);

    depot.write(L"pool/Token002.tok", "");
    EXPECT_TRUE(run(check));
    EXPECT_THAT(trace.lines(), testing::Contains(L"[SAC]  Token acquired, releasing instantly"));
    EXPECT_EQ((depot / L"pool").tree(), (Tree{{L"Token001.tok", ""}}));
}

/// The share of the remote files has a fixed name. A folder in the server's name makes it this test's own.
class SmbRemoteFileTest : public ComJobSmbTest
{
protected:
    void SetUp() override
    {
        tokens.write(L"lock.txt", "content");
        file->internId = 7;
        ASSERT_TRUE(runOnFile(JobType::OpenRemoteFile));
    }

    bool runOnFile(JobType type)
    {
        auto description =
            describe(type, file->name, {{JobKey::Servername, L"localhost\\" + depot.sharePath()}});
        description.setParameter(JobKey::FileAccess, GENERIC_READ | GENERIC_WRITE);
        description.setParameter(JobKey::FileShare, FILE_SHARE_READ);
        description.attachment.remoteFile = file;
        return run(std::move(description));
    }

    /// As the system may answer when it has closed the handle all the same.
    static auto closesButFails()
    {
        return REPLACE_IMPORT(CloseHandle, [](auto real, HANDLE handle) {
            real(handle);
            SetLastError(ERROR_NETNAME_DELETED);
            return FALSE;
        });
    }

    const Folder tokens = depot / L"Ostrale$/Tokens";
    const std::shared_ptr<TokenFile> file = std::make_shared<TokenFile>(L"lock.txt", 600);
};

TEST_F(SmbRemoteFileTest, AFailedCallFailsTheJobWithTheSystemsError)
{
    const auto expectError = [&](JobType type, ImportReplacement, DWORD error) {
        EXPECT_FALSE(runOnFile(type));
        EXPECT_EQ(static_cast<DWORD>(monitor.errorCode.load()), error);
    };

    constexpr DWORD Lost = ERROR_NETNAME_DELETED;
    expectError(JobType::ReadRemoteFile, FAIL_IMPORT(GetFileSizeEx, FALSE, Lost), Lost);
    expectError(JobType::ReadRemoteFile, FAIL_IMPORT(ReadFile, FALSE, Lost), Lost);
    expectError(JobType::ReadRemoteFile, readsBringNothing(), ERROR_HANDLE_EOF);
    expectError(JobType::WriteRemoteFile, FAIL_IMPORT(SetEndOfFile, FALSE, Lost), 0);
    expectError(JobType::WriteRemoteFile, FAIL_IMPORT(WriteFile, FALSE, Lost), Lost);
    expectError(JobType::CloseRemoteFile, closesButFails(), Lost);

    expectError(JobType::OpenRemoteFile, FAIL_IMPORT(GetFileSizeEx, FALSE, Lost), 0);
    EXPECT_NO_THROW(tokens.lock(L"lock.txt", 0));
}

TEST_F(SmbRemoteFileTest, ClosesAHandleOnceAlsoWhenTheCloseFails)
{
    HANDLE opened = file->fileHandle.get();
    const auto opens = REPLACE_IMPORT(CreateFileW, [&](auto real, const wchar_t* path, auto... rest) {
        const HANDLE handle = real(path, rest...);
        if (std::wstring_view(path).ends_with(L"lock.txt"))
            opened = handle;
        return handle;
    });
    // A second close could end another object that has been given the same value since.
    const auto failing = closesButFails();
    std::vector<HANDLE> closed;
    const auto closes = REPLACE_IMPORT(CloseHandle, [&](auto real, HANDLE handle) {
        closed.push_back(handle);
        return real(handle);
    });

    EXPECT_FALSE(runOnFile(JobType::CloseRemoteFile));
    EXPECT_FALSE(file->fileHandle);

    closed.clear();
    const auto noSize = FAIL_IMPORT(GetFileSizeEx, FALSE, ERROR_NETNAME_DELETED);
    EXPECT_FALSE(runOnFile(JobType::OpenRemoteFile));
    EXPECT_TRUE(trace.has(L"ERROR Job Smb Error closing "));
    EXPECT_EQ(std::ranges::count(closed, opened), 1);
}

TEST_F(SmbRemoteFileTest, LeavesAFileOfTheWebServiceToThatTransport)
{
    file->fileHandle.reset();
    file->state = Protocol::WebService;

    for (const JobType type : {JobType::ReadRemoteFile, JobType::WriteRemoteFile, JobType::CloseRemoteFile})
    {
        EXPECT_FALSE(runOnFile(type));
        EXPECT_EQ(monitor.errorCode, JobErrorCode::None);
    }
    EXPECT_EQ(tokens.read(L"lock.txt"), "content");
}
} // namespace
