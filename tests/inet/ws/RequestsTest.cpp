// The bodies of requests and answers, without a server.

#include "foundation/text/Text.h"
#include "inet/ws/requests/WSDownloadJobs.h"
#include "inet/ws/requests/WSGetFileListJob.h"
#include "inet/ws/requests/WSResultFileJobs.h"
#include "inet/ws/requests/WSSendFileJob.h"
#include "inet/ws/requests/WSTokenJobs.h"
#include "support/UnitTest.h"
#include "support/WebService.h"

namespace
{
using namespace std::string_literals;

constexpr int64_t Later = SomeTime + 60;

class WsRequests : public UnitTest
{
protected:
    const std::wstring path = scratch.write(L"result", "old");
    const WsClient client{WsClient::Target::Computer, L"pc", L"dom"};
};

TEST(WsChecksum, HasTheKnownValues)
{
    EXPECT_EQ(calcChecksum(""), 0xFFFFFFFF);
    EXPECT_EQ(calcChecksum("abc"), 0x3B670131u);
    EXPECT_EQ(calcChecksum("\0"s), 0xC704DD7B);
}

TEST_F(WsRequests, ConfigurationRequestsNameTheClientAndTheLocalTime)
{
    const std::wstring missing = scratch.path(L"missing");
    const std::string none(8, '\xFF');

    EXPECT_EQ(WSDDCJob(client, {path}).PrepareData(), "\1pc\0dom\0"s + Wire(SomeTime));
    EXPECT_EQ(WSDDCJob({WsClient::Target::User, L"j\u00f6rg", L""}, {missing}).PrepareData(),
              "\0j\xF6rg\0\0"s + none);
    EXPECT_EQ(WSVarJob(client, {path}).PrepareData(), "\1pc\0dom\0"s);
    EXPECT_EQ(WSDDSJob({missing}, WSDDSJob::Compression::Zlib).PrepareData(), "\1" + none);
    EXPECT_EQ(WSGetConfigJob(L"site.xml", path).PrepareData(), "site.xml\0"s + Wire(SomeTime));
}

TEST_F(WsRequests, AnswersBecomeResultFiles)
{
    // A file that is stored without a time has that of its writing.
    constexpr int64_t now = 0;
    const auto ddc = [&](const std::string& answer) { return WSDDCJob(client, {path}).SaveResponse(answer); };
    const auto var = [&](const std::string& answer) { return WSVarJob(client, {path}).SaveResponse(answer); };
    const auto xml = [&](const std::string& answer) {
        return WSGetConfigJob(L"", path).SaveResponse(answer);
    };
    const auto dds = [&](const std::string& answer) {
        return WSDDSJob({path}, WSDDSJob::Compression::None).SaveResponse(answer);
    };
    const auto zippedDds = [&](const std::string& answer) {
        return WSDDSJob({path}, WSDDSJob::Compression::Zlib).SaveResponse(answer);
    };
    const std::string zipped = "\x78\x9C\x4B\x4C\x4A\x06\x00\x02\x4D\x01\x27"s;

    const struct
    {
        const char* name;
        std::function<bool(const std::string&)> save;
        std::string answer;
        bool succeeds;
        std::optional<std::string> content;
        int64_t time;
    } cases[] = {
        {"new DDC", ddc, Wire(Later) + "commands", true, "commands", Later},
        {"same DDC", ddc, Wire(SomeTime) + "commands", true, "old", SomeTime},
        {"DDC without a time", ddc, Wire<int64_t>(0) + "commands", true, "commands", now},
        {"DDC without commands", ddc, Wire(Later) + "1234567", true, "", now},
        {"DDC cut in its time", ddc, "1234567", false, "old", SomeTime},
        {"no DDC", ddc, "", true, std::nullopt},
        {"variables", var, "a=1", true, "a=1", now},
        {"no variables", var, "", true, std::nullopt},
        {"DDS of the same time", dds, Wire<int32_t>(SomeTime) + "new", true, "new", SomeTime},
        {"short DDS", dds, "123", true, "old", SomeTime},
        {"compressed DDS", zippedDds, Wire<int32_t>(Later) + zipped, true, "abc", Later},
        {"corrupt DDS", zippedDds, Wire<int32_t>(Later) + zipped.substr(0, 6), false, "old", SomeTime},
        {"empty configuration", xml, Wire(Later), true, "", Later},
        {"short configuration", xml, "1234567", true, "old", SomeTime},
    };
    for (const auto& [name, save, answer, succeeds, content, time] : cases)
    {
        SCOPED_TRACE(name);
        scratch.write(L"result", "old");

        EXPECT_EQ(save(answer), succeeds);
        EXPECT_EQ(scratch.tree(), content ? (Tree{{L"result", *content}}) : Tree());
        const int64_t stored = scratch.time(L"result").value_or(now);
        EXPECT_EQ(stored > Later ? now : stored, time);
    }
}

TEST_F(WsRequests, AResultFileStaysAsItWasWhenItCannotBeWrittenOrDeleted)
{
    {
        const auto diskFull = FAIL_IMPORT(WriteFile, FALSE, ERROR_DISK_FULL);
        EXPECT_FALSE(WSGetConfigJob(L"", path).SaveResponse(Wire(Later) + "new"));
        EXPECT_FALSE(WSDDCJob(client, {path}).SaveResponse(Wire(Later) + "commands"));
    }
    const UniqueHandle inUse = scratch.lock(L"result");
    EXPECT_FALSE(WSVarJob(client, {path}).SaveResponse(""));
    EXPECT_FALSE(WSVarJob(client, {path + L"\\below"}).SaveResponse("a=1"));

    EXPECT_EQ(scratch.tree(), (Tree{{L"result", "old"}}));
    EXPECT_EQ(scratch.time(L"result"), SomeTime);
    EXPECT_TRUE(trace.hasInOrder({L"ERROR Job WebService GetConfig Could not write into the file " + path,
                                  L"ERROR Job WebService DDC Could not write into file " + path,
                                  L"ERROR Job WebService Variable Could not open file " + path}));
}

TEST_F(WsRequests, ScramblesWithTheKeyLetterAndLeavesControlBytes)
{
    const auto clock = REPLACE_IMPORT(GetTickCount, [](auto) { return 26 + 2; });

    ASSERT_TRUE(WSVarJob(client, {path, true}).SaveResponse("a\n\xE4z"));
    EXPECT_EQ(scratch.read(L"result"), "*Cg\n\xE0y");
}

TEST_F(WsRequests, AListHasDigestsForItsFilesOnly)
{
    const std::string digest = Bytes(20);
    FileList list;
    WSGetFileListJob request(WsArea::InventoryConfig, L"app", list, true);

    EXPECT_EQ(request.PrepareData(), "\2app\0\1"s);
    ASSERT_TRUE(request.SaveResponse(Wire(2) + ListRecord("d", 0, 5, true) +
                                     ListRecord("d\\f\0rest"s, 5'000'000'000, -7, false, digest) + "tail"));
    EXPECT_THAT(list, testing::ElementsAre(testing::FieldsAre(L"d", 0, 5, true, ""),
                                           testing::FieldsAre(L"d\\f", 5'000'000'000, -7, false, digest)));

    FileList none;
    EXPECT_TRUE(WSGetFileListJob(WsArea::Packages, L"", none, true).SaveResponse(Wire(0)));
    EXPECT_TRUE(none.empty());
}

TEST_F(WsRequests, AMalformedListFails)
{
    const std::string record = ListRecord("a", 1, 1, false, Bytes(20));
    const std::pair<std::string, std::wstring> cases[] = {
        {"", L"Got empty file list"},
        {"\0\0\0"s, L"file list is incomplete"},
        {Wire(-1) + record + "\1", L"file list is incomplete"},
        {Wire(1) + record.substr(0, record.size() - 1), L"file list is incomplete"},
        {Wire(1) + Wire(0), L"file list structure is wrong"},
        {Wire(1) + ListRecord("", 0, 0, true), L"file list structure is wrong"},
        {Wire(1) + ListRecord("", 0, 0, false, Bytes(20)), L"file list structure is wrong"},
    };
    for (const auto& [answer, message] : cases)
    {
        trace.clear();
        FileList list;
        EXPECT_FALSE(WSGetFileListJob(WsArea::Packages, L"", list, true).SaveResponse(answer));
        EXPECT_TRUE(trace.has(L"ERROR Job WebService GetFileList " + message));
    }

    const auto noSuchCharacter = FAIL_IMPORT(mbstowcs, SIZE_MAX, 0);
    FileList list;
    EXPECT_FALSE(WSGetFileListJob(WsArea::Packages, L"", list, true).SaveResponse(Wire(1) + record));
}

TEST_F(WsRequests, TheTimeOfAnAdditionalFileMayArriveInPieces)
{
    ComJobMonitor status;
    const Event cancelled;
    TransferThrottle throttle(0, cancelled);
    const auto receive = [&](const std::vector<std::string>& chunks) {
        WSGetAdditionalFileJob request(L"name", path, status, throttle, false);
        for (const std::string& chunk : chunks)
            EXPECT_TRUE(request.WriteStreamData(chunk));
        return request.EndStream();
    };
    const std::string time = Wire(Later);

    EXPECT_FALSE(receive({time.substr(0, 7)}));
    EXPECT_EQ(scratch.tree(), (Tree{{L"result", "old"}}));

    EXPECT_TRUE(receive({time.substr(0, 3), time.substr(3, 2), time.substr(5) + "ne", "w"}));
    EXPECT_EQ(scratch.tree(), (Tree{{L"result", "new"}}));
    EXPECT_EQ(scratch.time(L"result"), Later);
    EXPECT_EQ(status.bytesDone, 3u);
}

TEST_F(WsRequests, AnAdditionalFileRequestHasTheDigestOnlyOfAFileThatIsThere)
{
    ComJobMonitor status;
    const Event cancelled;
    TransferThrottle throttle(0, cancelled);
    const auto body = [&](const std::wstring& localPath, bool hash) {
        return WSGetAdditionalFileJob(L"sub\\a", localPath, status, throttle, hash).PrepareData().value();
    };
    const std::string head = "\0sub\\a\0"s + Wire(SomeTime);

    EXPECT_EQ(body(path, false), head);
    EXPECT_EQ(ToHex(body(path, true).substr(head.size())), "c00dbbc9dadfbe1e232e93a729dd4752fade0abf");
    EXPECT_EQ(body(scratch.path(L"missing"), true), "\0sub\\a\0"s + Wire<int64_t>(-1));
}

TEST_F(WsRequests, AnUploadIsWholeOrRefused)
{
    EXPECT_EQ(WSSendFileJob(path, L"a.log").PrepareData(), "a.log\0old"s);
    EXPECT_EQ(WSSendFileJob(scratch.write(L"empty", ""), L"a.log").PrepareData(), "a.log\0"s);

    const std::pair<int64_t, std::wstring> claimedSizes[] = {
        {4, L"ReadFile"}, {UINT32_MAX - 17, L"GetFileSize"}, {(1ll << 32) + 3, L"GetFileSize"}};
    for (const auto& claim : claimedSizes)
    {
        trace.clear();
        const auto size = REPLACE_IMPORT(GetFileSizeEx, [&](auto, HANDLE, LARGE_INTEGER* result) {
            result->QuadPart = claim.first;
            return TRUE;
        });
        EXPECT_EQ(WSSendFileJob(path, L"a.log").PrepareData(), std::nullopt);
        EXPECT_TRUE(trace.has(L"ERROR Job WebService SendFile " + claim.second + L" failed "));
    }
}

TEST_F(WsRequests, OnlyAWholeRecordOpensARemoteFile)
{
    const std::string numbers = Wire<int64_t>(11) + Wire<int64_t>(22) + Wire<int64_t>(33) + Wire(Later);
    TokenFile token(L"a.txt", 60);
    WSOpenToken open(token, L"Tokens\\a.txt", {-1, 2, 3, 4});
    EXPECT_THAT(open.PrepareData().value(),
                testing::EndsWith(">\0Tokens\\a.txt\0"s + Wire(-1) + Wire(2) + Wire(3) + Wire(4)));

    for (const std::string& cut : {""s, numbers.substr(0, 7)})
        EXPECT_FALSE(open.SaveResponse(cut));
    EXPECT_EQ(token.serverHandle, 0);
    for (const std::string& cut : {numbers.substr(0, 20), numbers, numbers + "name"})
        EXPECT_FALSE(open.SaveResponse(cut));
    EXPECT_EQ(std::tuple(token.serverHandle, token.sharedFileHandle, token.size), std::tuple(11, 22, 33));
    EXPECT_EQ(token.state, Protocol::Undefined);

    EXPECT_TRUE(open.SaveResponse(numbers + "name\0"s));
    EXPECT_EQ(token.state, Protocol::WebService);
    EXPECT_THAT(WSWriteToken(token, "text").PrepareData().value(),
                testing::EndsWith("a.txt\0name\0"s + Wire<int64_t>(22) + Wire<int64_t>(11) + "text"));

    std::string output = "stale";
    EXPECT_TRUE(WSReadToken(token, output).SaveResponse(numbers + "name\0"s));
    EXPECT_EQ(output, "");
}
} // namespace
