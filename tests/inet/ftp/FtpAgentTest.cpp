#include "support/AgentTest.h"
#include "support/FtpDepot.h"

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
} // namespace
