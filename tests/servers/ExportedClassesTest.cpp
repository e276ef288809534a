#include "AssignedDorvaneServers.h"
#include "ConnectionTester.h"
#include "Dhcp.h"

#include "MachineValues.h"
#include "support/AgentTest.h"

namespace
{
using enum DorAgentComError;
using Level = ConnectionTester::tOptionLevel;

using ExportedServerClasses = AgentTest;

TEST_F(ExportedServerClasses, AServerTestTellsWhyAServerIsOfNoUseAndPublishesNothing)
{
    start();
    network.refuse(L"unknown", ERROR_BAD_NET_NAME);
    network.refuse(L"down", ERROR_NETWORK_UNREACHABLE);
    const std::tuple<std::wstring, std::wstring, DorAgentComError, std::wstring> cases[] = {
        {L"north", DepotUser, Available, L"is available, using for communication with user <agent>"},
        {L"south", L"guest", AccessDenied, L"is not usable, access denied for user guest!"},
        {L"unknown", DepotUser, NameNotFound, L"is not usable, server name not found in net!"},
        {L"down", DepotUser, Unreachable, L"is not available!"},
    };
    for (const auto& [server, user, result, text] : cases)
    {
        EXPECT_EQ(ConnectionTester::isServerAvailable(server, user, DepotPassword, false), result);
        EXPECT_TRUE(trace.has(
            std::wstring(L"[SAC]  Server <").append(server).append(L"> using protocol <SMB> ").append(text)));
    }
    EXPECT_EQ(registry.getString(MachineEnvironmentKey, L"DorvaneServer"), L"127.0.0.1");

    config.protocols.clear();
    reload();
    EXPECT_EQ(ConnectionTester::isServerAvailable(L"north", DepotUser, DepotPassword, false), Other);
    EXPECT_TRUE(trace.hasInOrder({L"[SAC] Error No protocols defined in the config file",
                                  L"using configured protocol <>", L"> is not available (default error)!"}));
}

TEST_F(ExportedServerClasses, AServerTestTakesATokenOnlyWhenAskedTo)
{
    config.protocols[0].parameters[L"TokenDir"] = depot.sharePath(L"tokens");
    depot.write(L"tokens/Token001.tok", "");
    const UniqueHandle taken = depot.lock(L"tokens/Token001.tok", 0);
    start();

    EXPECT_EQ(ConnectionTester::isServerAvailable(L"localhost", DepotUser, DepotPassword, false), Available);
    EXPECT_EQ(ConnectionTester::isServerAvailable(L"localhost", DepotUser, DepotPassword, true), NoToken);
}

TEST_F(ExportedServerClasses, EachLevelHasItsOwnOptions)
{
    start();
    config.common[L"Servername"] = L"fallback";
    config.common[L"Username"] = L"guest";
    config.common[L"Password"] = L"other";
    reload();
    registry.setString(MachineEnvironmentKey, L"DorvaneServer", L"");

    const std::tuple<Level, std::wstring, bool, std::wstring> cases[] = {
        {Level::Dhcp, L"DorvaneServer", false, L"before"},
        {Level::Environment, L"dorvaneserver", true, L""},
        {Level::Environment, L"DorUser", true, DepotUser},
        {Level::Environment, L"DorPW", true, DepotPassword},
        {Level::Configuration, L"DorvaneServer", true, L"fallback"},
        {Level::Configuration, L"DORUSER", true, L"guest"},
        {Level::Configuration, L"dorpw", true, L"other"},
        {Level::Configuration, L"Other", true, L"before"},
        {Level{3}, L"DorUser", false, L"before"},
    };
    for (const auto& [level, name, result, expected] : cases)
    {
        SCOPED_TRACE(testing::Message() << int(level) << ' ' << name);
        std::wstring value = L"before";
        EXPECT_EQ(ConnectionTester::getOption(level, name, value), result);
        EXPECT_EQ(value, expected);
    }
}

TEST_F(ExportedServerClasses, AHostReadsItsOwnAssignedServersAndTheDhcpRecord)
{
    const Computer computer;
    start();
    local.write(L"machinevalues/SITE/PC7.ini", Assignments({Assignment("north", "operator")}));

    AssignedDorvaneServers servers;
    ASSERT_EQ(servers.ActualizeServerList(), 1);
    DorvaneServer::Credential account;
    EXPECT_TRUE(DorvaneServer(*servers.GetServerList()[0]).GetCredential(0, account));
    EXPECT_EQ(account.UserName(), L"operator");

    CDhcp::Names names;
    EXPECT_TRUE(CDhcp::WriteOptionsToRegistry({L"Site"}) && CDhcp::ReadOptionsFromRegistry(names));
    EXPECT_THAT(names, testing::ElementsAre(L"Site"));
    EXPECT_TRUE(CDhcp::DeleteOptionsInRegistry());
    EXPECT_FALSE(CDhcp::ReadOptionsFromRegistry(names));
}
} // namespace
