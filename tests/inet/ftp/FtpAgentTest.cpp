#include "support/AgentTest.h"
#include "support/BitsDepot.h"
#include "support/FtpDepot.h"
#include "support/RsyncDepot.h"

namespace
{
class FtpAgent : public AgentTest
{
protected:
    FtpDepot server{depot};
};

TEST_F(FtpAgent, ReportsADeadServerAsUnreachable)
{
    startWith({server.entry()});
    server.stop();

    EXPECT_EQ(getDds(), DOR_ERROR_UNREACHABLE);
    EXPECT_TRUE(trace.has(L"ERROR Job Ftp Error creating connection to 127.0.0.1 with user agent"));
}

TEST_F(FtpAgent, HandsALookUpThatTheServerDidNotAnswerToTheNextProtocol)
{
    depot.write(L"packages/app/setup.inf", "[Setup]");
    const std::wstring present = local.path(L"packages/app/setup.inf");
    std::wstring asked = present;
    FileExistEntry entry{asked.data(), 9};
    FileExistStruct list{1, &entry};
    server.replaceFinalReply("PORT", "502 no active mode");

    startWith({server.entry()});
    EXPECT_EQ(dll.FileExists_syn(present.c_str()), DOR_ERROR_UNREACHABLE);
    EXPECT_EQ(dll.FileArrayExists_syn(&list), DOR_ERROR_UNREACHABLE);
    EXPECT_FALSE(trace.has(L"does not exist"));

    const RsyncDepot rsync(depot);
    config.protocols = {server.entry(), rsync.entry()};
    reload();
    asked = present;
    entry = {asked.data(), 9};
    EXPECT_EQ(dll.FileArrayExists_syn(&list), 1);
    EXPECT_EQ(entry.status, 1);
    EXPECT_TRUE(trace.hasInOrder({L"searchFile failed for /packages/app/setup.inf. 502 no active mode",
                                  L"Rsync process exited with code Success", L"app\\setup.inf  exist"}));
}

TEST_F(FtpAgent, HandsOverToTheNextProtocolWhenAFileBreaksOff)
{
    const Tree files{{L"big.bin", Bytes(200'000)}};
    (depot / L"additional").write(files);
    startWith({ShareEntryFor(depot), server.entry()});
    server.line.breakOffAfter(100'000);

    EXPECT_EQ(dll.GetAdditionalFiles_syn(nullptr), 1);
    EXPECT_THAT(server.commands("RETR"), testing::ElementsAre("RETR /additional/big.bin"));
    EXPECT_TRUE((local / L"additional").tree() == files);
}

TEST_F(FtpAgent, HandsAnUploadThatTheServerDidNotTakeToTheNextProtocol)
{
    const Folder next{Scratch().makeFolder(L"next")};
    const RsyncDepot rsync(next);
    const std::string content = Bytes(30'000);
    local.write(L"logs/agent.log", content);
    depot.makeFolder(L"logs");
    startWith({server.entry(), rsync.entry()});

    const struct
    {
        std::string reply;
        uint64_t cutAfter;
        std::wstring error;
    } cases[] = {
        {"451 Local error", UINT64_MAX, L"451 Local error"},
        {"552 Quota exceeded", UINT64_MAX, L"552 Quota exceeded"},
        {"426 Connection closed; transfer aborted.", 10'000, L"426 Connection closed; transfer aborted."},
        {"", UINT64_MAX, L"no final reply"},
    };
    for (const auto& [reply, cutAfter, error] : cases)
    {
        SCOPED_TRACE(reply);
        server.replaceFinalReply("STOR", reply);
        server.cutUploadsAfter(cutAfter);

        EXPECT_EQ(dll.PutLog_syn(L"agent.log"), 1);
        EXPECT_TRUE(next.read(L"logs/agent.log") == content);
        EXPECT_TRUE(trace.has(L"ERROR Job Ftp The server did not take the upload /logs/agent.log: " + error));
        next.remove(L"logs/agent.log");
        trace.clear();
    }
}

TEST_F(FtpAgent, FailsAListingThatTheServerCutShortAndDeletesNothingThatItLacks)
{
    // The transfer service fetches what the listing of another protocol names, and deletes what it lacks.
    const BitsDepot bits(depot);
    const Tree files{{L"a.txt", "new a"}, {L"b.txt", "new b"}, {L"c.txt", "new c"}};
    (depot / L"additional").write(files);
    const Tree old{{L"a.txt", "a"}, {L"b.txt", "b"}, {L"c.txt", "c"}};
    startWith({bits.entry(), server.entry()});

    for (const std::string reply : {"426 Connection closed; transfer aborted.", "451 Local error"})
    {
        SCOPED_TRACE(reply);
        (local / L"additional").write(old);
        server.replaceFinalReply("LIST", reply);
        server.cutListingsAfter(1);

        EXPECT_NE(dll.GetAdditionalFiles_syn(nullptr), 1);
        EXPECT_TRUE((local / L"additional").tree() == old);
        EXPECT_TRUE(
            trace.has(L"ERROR Job Ftp ScanDir failed " + FromUtf8(reply) + L" DirName: /additional/"));
        trace.clear();
    }
}
} // namespace
