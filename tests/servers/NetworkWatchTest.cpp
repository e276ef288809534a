#include "servers/watch/NetworkWatch.h"

#include "Settling.h"
#include "support/NetworkChanges.h"
#include "support/UnitTest.h"

namespace
{
using enum NetworkChanges::Table;

class NetworkWatchTest : public UnitTest
{
protected:
    ~NetworkWatchTest() override { watch.stop(); }

    NetworkChanges network;
    Settling settling;
    std::atomic<int> checks = 0;
    NetworkWatch watch{[this] { ++checks; }};
};

TEST_F(NetworkWatchTest, EachChangeRestartsTheSettlingAndABurstCostsOneCheck)
{
    watch.start();
    watch.start();

    ASSERT_TRUE(network.change(Addresses) && settling.hasBegun(1));
    ASSERT_TRUE(network.change(Routes) && settling.hasBegun(2));
    ASSERT_TRUE(network.changeInterface() && settling.hasBegun(3));
    EXPECT_EQ(checks, 0);
    ASSERT_TRUE(settling.end());
    EXPECT_EQ(checks, 1);

    ASSERT_TRUE(network.change(Routes) && settling.hasBegun(4));
    ASSERT_TRUE(network.change(Addresses) && settling.hasBegun(5));
    ASSERT_TRUE(settling.end());
    EXPECT_EQ(checks, 2);
    EXPECT_TRUE(trace.hasInOrder({
        L"INFO IPChangeNotifier send addresses to interfaces table maps change to notification thread",
        L"INFO IPChangeNotifier send routing table change to notification thread",
        L"INFO IPChangeNotifier send WM_IPINTERFACE_CHANGE to notification thread",
        L"INFO ConnectionTester Something on IP settings was changed, check server availability",
    }));
}

TEST_F(NetworkWatchTest, StoppingCancelsEveryWatchAndForgetsAChangeThatHasNotSettled)
{
    watch.start();
    ASSERT_TRUE(network.change(Addresses) && settling.hasBegun(1));
    ASSERT_TRUE(Eventually([&] { return network.pending() == 3; }));

    watch.stop();

    EXPECT_EQ(network.pending(), 0u);
    EXPECT_EQ(checks, 0);
    EXPECT_TRUE(trace.hasInOrder({L"INFO IPChangeNotifier TerminateEvent has been set, break thread loop",
                                  L"INFO ConnectionTester TerminateEvent has been set, break thread loop"}));
}

TEST_F(NetworkWatchTest, StopsRightAfterStartingEvenWhenTheMessageQueueComesLate)
{
    // As on Windows, the thread has no queue before its first look at it, and that look is late here.
    std::atomic<bool> hasQueue = false;
    const auto makeQueue = [&](auto real, auto... arguments) {
        if (!hasQueue)
            Sleep(20);
        hasQueue = true;
        return real(arguments...);
    };
    const auto peek = REPLACE_IMPORT(PeekMessageW, makeQueue);
    const auto get = REPLACE_IMPORT(GetMessageW, makeQueue);
    const auto post = REPLACE_IMPORT(
        PostThreadMessageW, [&](auto real, auto... arguments) { return hasQueue && real(arguments...); });

    for (int round = 0; round < 10; ++round)
    {
        hasQueue = false;
        watch.start();
        watch.stop();
        ASSERT_EQ(network.pending(), 0u);
    }

    watch.start();
    ASSERT_TRUE(network.change(Routes) && settling.hasBegun(1) && settling.end());
    EXPECT_EQ(checks, 1);
    watch.stop();
}

TEST_F(NetworkWatchTest, WatchesTheTablesOnASystemThatCannotWatchInterfaces)
{
    network.lackInterfaceWatch();
    watch.start();

    ASSERT_TRUE(network.change(Addresses) && settling.hasBegun(1) && settling.end());

    EXPECT_EQ(checks, 1);
    EXPECT_EQ(trace.count(L"ERROR"), 0u);
}

TEST_F(NetworkWatchTest, ARefusedWatchIsReportedAndTakesThePendingOneWithIt)
{
    // The address watch leaves "pending" behind as the last error.
    network.refuse(Routes, ERROR_NOT_SUPPORTED);
    watch.start();

    ASSERT_TRUE(trace.waitFor(L"ERROR IPChangeNotifier NotifyRouteChange failed. Error 50 "));
    EXPECT_TRUE(Eventually([&] { return network.pending() == 0; }));
}

TEST_F(NetworkWatchTest, InterfacesStayWatchedWhenATableCannotBeWatchedAgain)
{
    watch.start();
    ASSERT_TRUE(Eventually([&] { return network.pending() == 3; }));
    network.refuse(Addresses, ERROR_NOT_ENOUGH_MEMORY);

    ASSERT_TRUE(network.change(Addresses) && settling.hasBegun(1));

    EXPECT_TRUE(trace.waitFor(L"ERROR IPChangeNotifier NotifyAddrChange failed. Error 8 "));
    EXPECT_TRUE(Eventually([&] { return network.pending() == 1; }));
    EXPECT_TRUE(network.changeInterface() && settling.hasBegun(2));
    watch.stop();
    EXPECT_EQ(network.pending(), 0u);
}

using SystemNetworkWatch = UnitTest;

TEST_F(SystemNetworkWatch, IsAcceptedAsPendingAndCanBeStoppedAgainAndAgain)
{
    NetworkWatch watch([] {});
    for (int round = 0; round < 20; ++round)
    {
        watch.start();
        watch.stop();
    }
    EXPECT_FALSE(trace.has(L"NotifyAddrChange failed"));
}
} // namespace
