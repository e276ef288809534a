#include "support/AgentTest.h"

namespace
{
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

using DrivesTest = AgentTest;

constexpr auto Tools = L"\\\\office\\tools";

TEST_F(DrivesTest, MapsThePackageShareOnceToTheHighestLetterThatIsFree)
{
    config.protocols[0].parameters[L"GetRemoteDirPackage"] = L"packages$";
    config.protocols.insert(config.protocols.begin(), {L"FTP", {{L"GetRemoteDirPackage", L"wrong"}}});
    network.setDrive(L"Z:", Tools);
    network.refuse(L"Y:", ERROR_ALREADY_ASSIGNED);
    start();

    wchar_t drive[] = L"???";
    EXPECT_EQ(dll.MapDrive(nullptr), 0);
    ASSERT_EQ(dll.MapDrive(drive), 1);
    EXPECT_EQ(std::wstring(drive), L"X:");
    EXPECT_THAT(network.drives(), ElementsAre(Pair(L"X:", L"\\\\127.0.0.1\\packages$"), Pair(L"Z:", Tools)));
    EXPECT_EQ(trace.count(L"ERROR ComSmbConnection Error connecting to "), 1u);

    wchar_t second[] = L"??";
    EXPECT_EQ(dll.MapDrive(second), 0);
    EXPECT_STREQ(second, L"??");
    EXPECT_TRUE(trace.has(L"INFO ComSmbConnection Drive X: always mapped."));

    EXPECT_TRUE(dll.UnmapDrive());
    EXPECT_FALSE(dll.UnmapDrive());
    EXPECT_THAT(network.drives(), ElementsAre(Pair(L"Z:", Tools)));
}

TEST_F(DrivesTest, RemembersOnlyTheLastDriveAndLeavesTheOthersAtShutdown)
{
    start();
    EXPECT_STREQ(dll.OpenSmbConnection(Tools, DepotUser, DepotPassword), L"Z:");
    EXPECT_STREQ(dll.OpenSmbConnection(Tools, DepotUser, DepotPassword), L"Y:");

    EXPECT_TRUE(dll.UnmapDrive());
    EXPECT_FALSE(dll.UnmapDrive());
    dll.DeinitDorComDll();
    EXPECT_THAT(network.drives(), ElementsAre(Pair(L"Z:", Tools)));
}

TEST_F(DrivesTest, ForgetsADriveThatWasRemovedMeanwhile)
{
    start();
    ASSERT_STREQ(dll.OpenSmbConnection(Tools, DepotUser, DepotPassword), L"Z:");
    network.setDrive(L"Z:", L"");

    EXPECT_FALSE(dll.UnmapDrive());
    EXPECT_TRUE(trace.has(L"ERROR ComSmbConnection Error disconnecting from Z:. Connection didn't exist."));
    wchar_t drive[3];
    EXPECT_EQ(dll.MapDrive(drive), 1);
}

TEST_F(DrivesTest, TriesAnotherLetterOnlyWhenTheLetterWasTheReason)
{
    start();
    std::wstring letters;
    const auto attempts =
        REPLACE_IMPORT(WNetAddConnection2W, [&](auto real, NETRESOURCEW* share, auto... rest) {
            letters += share->lpLocalName[0];
            return real(share, rest...);
        });

    for (const DWORD error : {ERROR_ALREADY_ASSIGNED, ERROR_DEVICE_ALREADY_REMEMBERED, ERROR_DEVICE_IN_USE})
    {
        letters.clear();
        network.refuse(L"Z:", error);
        EXPECT_STREQ(dll.OpenSmbConnection(Tools, DepotUser, DepotPassword), L"Y:");
        EXPECT_EQ(letters, L"ZY");
        EXPECT_TRUE(dll.UnmapDrive());
    }

    // Every further attempt with a wrong password would count towards locking the account out.
    network.refuse(L"Z:", 0);
    const auto refusedWith = [&](const wchar_t* password, DWORD error) {
        trace.clear();
        letters.clear();
        network.refuse(L"office", error);
        EXPECT_EQ(dll.OpenSmbConnection(Tools, DepotUser, password), nullptr);
        EXPECT_EQ(letters, L"Z");
        EXPECT_EQ(trace.count(L"ERROR ComSmbConnection Error connecting to "), 1u);
    };
    refusedWith(L"wrong", 0);
    refusedWith(DepotPassword, ERROR_LOGON_FAILURE);
    refusedWith(DepotPassword, ERROR_BAD_NETPATH);
    EXPECT_THAT(network.drives(), IsEmpty());
}

TEST_F(DrivesTest, TriesTheProcesssOwnAccountWhenGivenNone)
{
    EXPECT_EQ(dll.OpenSmbConnection(Tools, DepotUser, DepotPassword), nullptr);
    start();
    std::wstring letters;
    const auto attempts =
        REPLACE_IMPORT(WNetAddConnection2W, [&](auto real, auto share, auto password, auto user, auto flags) {
            letters += share->lpLocalName[0];
            EXPECT_TRUE(!password && !user && flags == 0);
            return real(share, password, user, flags);
        });

    EXPECT_EQ(dll.OpenSmbConnection(Tools, L"", nullptr), nullptr);
    EXPECT_EQ(letters, L"Z");
    EXPECT_THAT(network.drives(), IsEmpty());
}
} // namespace
