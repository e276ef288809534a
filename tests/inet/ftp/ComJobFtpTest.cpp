#include "inet/ftp/ComJobFtp.h"

#include "foundation/text/Text.h"

#include "inet/Attempt.h"
#include "support/FtpDepot.h"
#include "support/UnitTest.h"

namespace
{
using testing::ElementsAre;
using testing::IsEmpty;

class FtpJob : public UnitTest
{
protected:
    /// A job for the file "file.bin" or for its whole folder, unless `further` names another.
    Attempt<ComJobFtp> attempt(JobType type, Parameters further = {}, JobKind kind = JobKind::Single) const
    {
        further.insert({{JobKey::LocalDir, local.path()},
                        {JobKey::LocalFileName, L"file.bin"},
                        {JobKey::RemoteFileName, L"file.bin"}});
        return {type, kind, server.entry(), further};
    }

    const Folder local = scratch / L"agent";
    const Folder depot = scratch / L"depot";
    FtpDepot server{depot};
};

TEST_F(FtpJob, ListsFilesFirstAndOnlyFoldersWithoutFiles)
{
    // The server lists no time of day for an old file, and Wine takes that as noon.
    constexpr UnixTime Day = 1'699'963'200;
    (depot / L"data/in/app/v1").write({{L"z.txt", "12345"}, {L"a/b/c d.txt", "1"}, {L"hollow/", ""}}, Day);

    FileList list;
    auto job =
        attempt(JobType::Package, {{L"RemoteDirPackage", L"data\\in"}, {JobKey::PackagePath, L"app\\v1"}});
    ASSERT_TRUE(job.transport->listFiles(list));

    using testing::FieldsAre;
    EXPECT_THAT(list, ElementsAre(FieldsAre(L"z.txt", 5, Day, false, ""),
                                  FieldsAre(L"a/b/c d.txt", 1, Day, false, ""),
                                  FieldsAre(L"a/", 0, 0, true, ""), FieldsAre(L"hollow/", 0, 0, true, "")));
}

TEST_F(FtpJob, FetchesAPackageIntoItsFolderAndDeletesNothing)
{
    (depot / L"packages/app").write({{L"bin/tool.exe", Bytes(40'000)}, {L"hollow/", ""}});
    local.write(L"app/mine.txt", "x");

    auto job = attempt(JobType::Package, {{JobKey::PackagePath, L"app"}}, JobKind::List);
    ASSERT_TRUE(job.run());

    EXPECT_TRUE((local / L"app").tree() ==
                (Tree{{L"bin/tool.exe", Bytes(40'000)}, {L"hollow/", ""}, {L"mine.txt", "x"}}));
    const JobStatusInfo status = job.status();
    EXPECT_EQ(std::tuple(status.filesTotal, status.filesDone, status.bytesTotal, status.bytesDone),
              std::tuple(2u, 2u, 40'000u, 40'000u));
    EXPECT_STREQ(status.protocol, L"FTP");
    EXPECT_TRUE(trace.hasInOrder(
        {L"INFO Job Ftp Transport Job Ftp starting", L"Added directory to download bin",
         L"Added file to download bin/tool.exe",
         L"Successfully downloaded /packages/app/bin/tool.exe to " + local.path(L"app/bin/tool.exe"),
         L"Transport Ftp transfer successfully"}));
}

TEST_F(FtpJob, CountsAWrongPasswordAsAConnectionFailure)
{
    auto job = attempt(JobType::AdditionalFile, {{JobKey::Password, L"not-the-word"}});

    EXPECT_FALSE(job.run());
    EXPECT_EQ(job.transport->failureClass, FailureClass::Connection);
    EXPECT_EQ(job.status().errorCode, DOR_ERROR_UNREACHABLE);
    EXPECT_FALSE(trace.has(L"not-the-word"));
}

TEST_F(FtpJob, FailsWhenAFolderIsMissingOrItsListingBreaksOff)
{
    auto missing = attempt(JobType::AdditionalFiles);
    EXPECT_FALSE(missing.run());
    EXPECT_EQ(missing.status().errorCode, 0);
    EXPECT_TRUE(trace.has(L"ERROR Job Ftp could not set server directory /additional/"));

    (depot / L"additional").write({{L"a", "1"}, {L"b", "2"}});
    auto broken = FAIL_IMPORT(InternetFindNextFileW, FALSE, ERROR_INTERNET_CONNECTION_RESET);
    auto cut = attempt(JobType::AdditionalFiles);
    EXPECT_FALSE(cut.run());
    EXPECT_EQ(cut.status().errorCode, DOR_ERROR_UNREACHABLE);
    EXPECT_TRUE(trace.hasInOrder({L"Added file to download a", L"ERROR Job Ftp ScanDir failed"}));
    EXPECT_FALSE(local.exists());
    broken.undo();

    server.replaceFinalReply("CWD", "421 Service not available, closing control connection.");
    auto dropped = attempt(JobType::AdditionalFiles);
    EXPECT_FALSE(dropped.run());
    EXPECT_EQ(dropped.status().errorCode, DOR_ERROR_UNREACHABLE);
}

TEST_F(FtpJob, RefusesListedNamesThatLeadElsewhere)
{
    depot.write(L"additional/a", "1");
    const std::pair<const wchar_t*, DWORD> cases[] = {{L"..\\evil", FILE_ATTRIBUTE_NORMAL},
                                                      {L"../logs", FILE_ATTRIBUTE_DIRECTORY},
                                                      {L"/", FILE_ATTRIBUTE_DIRECTORY},
                                                      {L"a\rDELE a", FILE_ATTRIBUTE_DIRECTORY}};
    for (const auto& [name, attributes] : cases)
    {
        const auto hostile =
            REPLACE_IMPORT(FtpFindFirstFileW, [&](auto real, HINTERNET connection, const wchar_t* path,
                                                  auto found, auto... rest) {
                const HINTERNET search = real(connection, path, found, rest...);
                wcscpy(found->cFileName, name);
                found->dwFileAttributes = attributes;
                return search;
            });
        EXPECT_FALSE(attempt(JobType::AdditionalFiles).run()) << name;
    }
    EXPECT_THAT(server.commands("CWD"), testing::Each("CWD /additional/"));
    EXPECT_THAT(server.commands("RETR"), IsEmpty());
}

TEST_F(FtpJob, SendsNoNameWithALineBreak)
{
    const std::wstring attack = L"x\r\nDELE /victim";
    depot.write(L"victim", "1");
    local.write(L"file.bin", "1");

    for (const JobType type : {JobType::FileExists, JobType::AdditionalFile, JobType::LogUpload})
        EXPECT_FALSE(attempt(type, {{JobKey::RemoteFileName, attack}}).run());
    EXPECT_FALSE(attempt(JobType::Package, {{JobKey::PackagePath, attack}}).run());
    EXPECT_FALSE(attempt(JobType::FileExists, {{JobKey::Username, attack}}).run());
    EXPECT_FALSE(attempt(JobType::FileExists, {{JobKey::Password, attack}}).run());

    EXPECT_EQ(trace.count(L"holds a line break"), 6u);
    EXPECT_THAT(server.commands(), testing::Each(testing::Not(testing::HasSubstr("DELE"))));
}

TEST_F(FtpJob, TellsAMissingFileFromALostConnection)
{
    depot.write(L"packages/app/here", "1");
    std::wstring paths[] = {L"nowhere\\file", L"app\\here", L"app\\missing"};
    FileExistEntry entries[] = {{paths[0].data(), 9}, {paths[1].data(), 9}, {paths[2].data(), 9}};
    FileExistStruct list{3, entries};
    const auto lookUp = [&] {
        auto job = attempt(JobType::FileExists, {}, JobKind::List);
        job.description.attachment.existList = &list;
        return job.run();
    };

    EXPECT_TRUE(lookUp());
    EXPECT_EQ(std::tuple(entries[0].status, entries[1].status, entries[2].status), std::tuple(0, 1, 0));
    EXPECT_TRUE(trace.has(L"ERROR Job Ftp searchFile failed for /packages/app/missing. "));

    const auto dropped = REPLACE_IMPORT(FtpFindFirstFileW, [&](auto real, auto... arguments) {
        server.stop();
        return real(arguments...);
    });
    EXPECT_FALSE(lookUp());
}

TEST_F(FtpJob, ReadsTheServersReplyToTellAMissingFileFromALostConnection)
{
    std::wstring path = L"file";
    FileExistEntry entry{path.data(), 9};
    FileExistStruct list{1, &entry};
    const auto refused = FAIL_IMPORT(FtpFindFirstFileW, nullptr, ERROR_INTERNET_EXTENDED_ERROR);

    const std::pair<std::wstring, bool> cases[] = {{L"200 PORT ok\r\n550 No such file", true},
                                                   {L"200 PORT ok\r\n425 No data connection", false},
                                                   {L"421 Timeout", false},
                                                   {L"", false}};
    for (const auto& [reply, answered] : cases)
    {
        // Wine keeps no reply of the server.
        const auto replying =
            REPLACE_IMPORT(InternetGetLastResponseInfoW, [&](auto, DWORD*, wchar_t* text, DWORD* length) {
                const bool fits = std::exchange(*length, static_cast<DWORD>(reply.size())) > reply.size();
                if (fits)
                    wcscpy(text, reply.c_str());
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return fits || reply.empty();
            });
        auto job = attempt(JobType::FileExists, {}, JobKind::List);
        job.description.attachment.existList = &list;

        EXPECT_EQ(job.run(), answered) << reply;
        EXPECT_EQ(job.transport->lastError, L"searchFile failed for /packages/file. " + reply);
    }
}

TEST_F(FtpJob, TakesAFileForMissingOnlyWhenTheServerSaysSo)
{
    depot.write(L"packages/app/here", "1");
    enum Reply
    {
        First,
        Final,
    };
    const struct
    {
        std::string verb;
        std::string reply;
        std::wstring path;
        Reply which;
        bool answered;
    } cases[] = {
        {"", "", L"app\\missing", Final, true},
        {"", "", L"nowhere\\here", Final, true},
        {"PORT", "502 no active mode", L"app\\here", Final, false},
        {"PORT", "500 Unknown command.", L"app\\here", Final, false},
        {"LIST", "451 Local error", L"app\\here", First, false},
        {"LIST", "500 Unknown command.", L"app\\here", First, false},
        // An empty line in place of the reply.
        {"LIST", "\r", L"app\\here", First, false},
        // The three that follow cut the listing before its only line.
        {"LIST", "426 Connection closed; transfer aborted.", L"app\\here", Final, false},
        {"LIST", "451 Local error", L"app\\here", Final, false},
        {"LIST", "421 Service not available, closing control connection.", L"app\\here", Final, false},
    };
    for (const auto& [verb, reply, path, which, answered] : cases)
    {
        SCOPED_TRACE(testing::Message() << verb << (which == First ? " first " : " final ") << reply);
        which == First ? server.replaceFirstReply(verb, reply) : server.replaceFinalReply(verb, reply);
        server.cutListingsAfter(verb == "LIST" && which == Final ? 0 : SIZE_MAX);

        std::wstring asked = path;
        FileExistEntry entry{asked.data(), 9};
        FileExistStruct list{1, &entry};
        auto inList = attempt(JobType::FileExists, {}, JobKind::List);
        inList.description.attachment.existList = &list;
        EXPECT_EQ(inList.run(), answered);
        EXPECT_EQ(entry.status, 0);

        auto single = attempt(JobType::FileExists, {{JobKey::RemoteFileName, path}});
        EXPECT_FALSE(single.run());
        auto download = attempt(JobType::FileCheck, {{JobKey::RemoteFileName, path}});
        EXPECT_FALSE(download.run());
        for (const JobStatusInfo& status : {inList.status(), single.status(), download.status()})
            EXPECT_EQ(status.errorCode, answered ? 0 : DOR_ERROR_UNREACHABLE);
    }
}

TEST_F(FtpJob, TakesADownloadThatCouldNotStartForAnUnaskedDepotUnlessTheFileIsGone)
{
    depot.write(L"additional/file.bin", "new");
    const std::pair<std::string, int32_t> cases[] = {
        {"550 No such file or directory.", 0},
        {"425 Can't open data connection.", DOR_ERROR_UNREACHABLE},
        {"451 Local error", DOR_ERROR_UNREACHABLE}};
    for (const auto& [reply, code] : cases)
    {
        server.replaceFirstReply("RETR", reply);
        auto job = attempt(JobType::AdditionalFile);
        EXPECT_FALSE(job.run()) << reply;
        EXPECT_EQ(job.status().errorCode, code) << reply;
        EXPECT_TRUE(trace.has(L"ERROR Job Ftp FtpOpenFile failed ")) << reply;
    }
}

TEST_F(FtpJob, FailsAndSaysWhyWhenTheFileChangedOrItsTransferBroke)
{
    local.write(L"file.bin", "old");
    const auto failsWith = [&](const std::wstring& line) {
        auto job = attempt(JobType::AdditionalFile);
        EXPECT_FALSE(job.run());
        EXPECT_TRUE(local.read(L"file.bin") == "old");
        EXPECT_TRUE(trace.has(L"ERROR Job Ftp " + line)) << line;
        trace.clear();
    };
    for (const size_t size : {16'383, 16'385})
    {
        depot.write(L"additional/file.bin", Bytes(16'384));
        const auto changing = REPLACE_IMPORT(FtpOpenFileW, [&](auto real, auto... arguments) {
            depot.write(L"additional/file.bin", Bytes(size));
            return real(arguments...);
        });
        failsWith(Concat(L"Transfer of /additional/file.bin ended after ", size, L" of 16384 bytes"));
    }

    depot.write(L"additional/file.bin", Bytes(20'000));
    const auto broken = FAIL_IMPORT(InternetReadFile, FALSE, ERROR_INTERNET_CONNECTION_RESET);
    failsWith(L"InternetReadFile failed " + GetErrorText(ERROR_INTERNET_CONNECTION_RESET) +
              L" RemoteFile: /additional/file.bin");
}

TEST_F(FtpJob, TellsWhyAnUploadFailed)
{
    const auto failsWith = [&](const std::wstring& line) {
        EXPECT_FALSE(attempt(JobType::LogUpload).run());
        EXPECT_TRUE(trace.has(L"ERROR Job Ftp " + line));
        trace.clear();
    };

    local.write(L"file.bin", "log");
    {
        const UniqueHandle reader = local.lock(L"file.bin");
        failsWith(L"uploadFile could not read file " + local.path(L"file.bin") + L" Error ");
    }
    failsWith(L"FtpOpenFile failed error ");

    depot.makeFolder(L"logs");
    {
        const auto broken = FAIL_IMPORT(InternetWriteFile, FALSE, ERROR_INTERNET_CONNECTION_RESET);
        failsWith(L"InternetWriteFile failed error ");
    }
    const auto unreadable = REPLACE_IMPORT(ReadFile, [](auto real, HANDLE file, auto... rest) {
        if (GetFileType(file) != FILE_TYPE_DISK)
            return real(file, rest...);
        SetLastError(ERROR_LOCK_VIOLATION);
        return FALSE;
    });
    failsWith(L"uploadFile could not read file " + local.path(L"file.bin") + L" Error " +
              GetErrorText(ERROR_LOCK_VIOLATION));
}

/// Half of a file has arrived in an earlier attempt.
class InterruptedFtpJob : public FtpJob
{
protected:
    void SetUp() override
    {
        depot.write(L"additional/file.bin", content);
        server.line.breakOffAfter(200'000);
        ASSERT_FALSE(attempt(JobType::AdditionalFile).run());
        server.line.recover();
    }

    const std::string content = Bytes(400'000);
};

TEST_F(InterruptedFtpJob, GoesOnAtItsOffset)
{
    // Wine opens no data connection for a command. Its own download does, and the server has kept the offset.
    const auto withData =
        REPLACE_IMPORT(FtpCommandW,
                       [](auto real, HINTERNET connection, BOOL expectsData, DWORD flags,
                          const wchar_t* command, DWORD_PTR context, HINTERNET* data) -> BOOL {
                           if (!expectsData)
                               return real(connection, expectsData, flags, command, context, data);
                           EXPECT_TRUE(std::wstring_view(command).starts_with(L"RETR "));
                           *data = FtpOpenFileW(connection, command + 5, GENERIC_READ, flags, context);
                           return *data != nullptr;
                       });

    auto job = attempt(JobType::AdditionalFile);
    ASSERT_TRUE(job.run());

    EXPECT_TRUE(local.tree() == (Tree{{L"file.bin", content}}));
    const uint64_t remaining = job.status().bytesTotal;
    EXPECT_LT(remaining, 300'000u);
    EXPECT_THAT(server.commands("REST"), ElementsAre("REST " + std::to_string(content.size() - remaining)));
}

TEST_F(InterruptedFtpJob, StartsAgainWhenTheServerRefusesRest)
{
    const auto refused = FAIL_IMPORT(FtpCommandW, FALSE, ERROR_INTERNET_EXTENDED_ERROR);

    EXPECT_TRUE(attempt(JobType::AdditionalFile).run());
    EXPECT_TRUE(local.tree() == (Tree{{L"file.bin", content}}));
}

TEST_F(InterruptedFtpJob, StartsAgainWhenRetrFailsAfterRest)
{
    auto job = attempt(JobType::AdditionalFile);
    EXPECT_TRUE(job.run());

    EXPECT_TRUE(local.tree() == (Tree{{L"file.bin", content}}));
    EXPECT_EQ(job.status().bytesTotal, content.size());
    EXPECT_THAT(server.commands("REST"), ElementsAre(testing::_, "REST 0"));
}
} // namespace
