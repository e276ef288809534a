#include "smb/ComSMBSessionManager.h"

#include "support/FakeClock.h"
#include "support/NetworkProvider.h"
#include "support/PeriodicRounds.h"
#include "support/UnitTest.h"

namespace
{
using testing::ElementsAre;
using testing::IsEmpty;

const std::wstring Logs = L"\\\\depot\\logs";
const std::wstring Packages = L"\\\\depot\\packages";

class ComSMBSessionManagerTest : public UnitTest
{
protected:
    ~ComSMBSessionManagerTest() override
    {
        sessions.closeAllConnections();
        sessions.stopScheduleThread();
    }

    bool connect(const std::wstring& path, int32_t cacheTime = 0)
    {
        return sessions.connect(path, DepotUser, DepotPassword, cacheTime, error);
    }

    void useOnce(const std::wstring& path, int32_t cacheTime = 0)
    {
        ASSERT_TRUE(connect(path, cacheTime));
        sessions.disconnect(path);
    }

    std::set<std::wstring> openAfter(int64_t seconds)
    {
        clock.advance(seconds);
        EXPECT_TRUE(schedule.runOne());
        return network.sessions();
    }

    NetworkProvider network;
    FakeClock clock;
    PeriodicRounds schedule{60'000};
    ComSMBSessionManager& sessions = ComSMBSessionManager::getInstance();
    DWORD error = 0;
};

TEST_F(ComSMBSessionManagerTest, ClosesAConnectionTheCacheTimeAfterItsLastUse)
{
    useOnce(Logs);
    ASSERT_TRUE(connect(Logs));
    useOnce(Logs);
    EXPECT_THAT(openAfter(1000), ElementsAre(Logs));

    sessions.disconnect(Logs);
    EXPECT_THAT(openAfter(60), ElementsAre(Logs));
    EXPECT_THAT(openAfter(1), IsEmpty());
    EXPECT_EQ(trace.count(L"INFO SMB Session Manager New connection to " + Logs), 1u);
    EXPECT_EQ(trace.count(L"with force"), 0u);
}

TEST_F(ComSMBSessionManagerTest, ACacheTimeHoldsForAllLaterReleases)
{
    useOnce(Logs, 300);
    useOnce(Packages, 0);

    EXPECT_THAT(openAfter(300), ElementsAre(Logs, Packages));
    EXPECT_THAT(openAfter(1), IsEmpty());
}

TEST_F(ComSMBSessionManagerTest, CountsOnlyTheConnectsThatSucceed)
{
    network.refuse(L"depot", ERROR_DEVICE_ALREADY_REMEMBERED);
    EXPECT_TRUE(connect(Logs));
    for (const DWORD refusal : {ERROR_SESSION_CREDENTIAL_CONFLICT, ERROR_BAD_NETPATH})
    {
        network.refuse(L"depot", refusal);
        EXPECT_FALSE(connect(Logs));
        EXPECT_EQ(error, refusal);
    }

    sessions.disconnect(Packages);
    sessions.disconnect(Logs);
    openAfter(61);
    openAfter(61);
    EXPECT_THAT(trace.linesWith(L"decremented"),
                ElementsAre(testing::EndsWith(Logs + L" is decremented to 0.")));
    EXPECT_EQ(trace.count(L"Error closing connection to " + Logs + L". Connection didn't exist."), 1u);
}

TEST_F(ComSMBSessionManagerTest, UsesForceOnlyWhileNoConnectionIsInUse)
{
    useOnce(Logs);
    network.keepFilesOpen(Logs);
    ASSERT_TRUE(connect(Packages));
    EXPECT_THAT(openAfter(61), ElementsAre(Logs, Packages));
    EXPECT_TRUE(trace.has(L" . The connecion will be closed later"));

    sessions.disconnect(Packages);
    EXPECT_THAT(openAfter(1), ElementsAre(Packages));
}

TEST_F(ComSMBSessionManagerTest, ForgetsButNeverClosesWhatItIsToKeepOpen)
{
    useOnce(Logs);
    sessions.setKeepSessionsOpen(true);
    EXPECT_THAT(openAfter(1000), ElementsAre(Logs));

    sessions.closeAllConnections();
    sessions.setKeepSessionsOpen(false);
    EXPECT_THAT(openAfter(1000), ElementsAre(Logs));
}

TEST_F(ComSMBSessionManagerTest, StartsItsThreadAgainAfterAStop)
{
    useOnce(Logs);
    sessions.stopScheduleThread();
    useOnce(Logs);

    EXPECT_THAT(openAfter(61), IsEmpty());
}
} // namespace
