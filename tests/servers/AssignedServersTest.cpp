#include "AssignedDorvaneServers.h"

#include "MachineValues.h"
#include "foundation/config/TransportConfig.h"
#include "foundation/ini/ini_file.h"
#include "foundation/text/Text.h"
#include "support/FakeClock.h"
#include "support/UnitTest.h"

#include <set>

namespace
{
using enum DorAgentComError;
using testing::ElementsAre;
using testing::IsEmpty;
using Texts = std::vector<std::wstring>;

/// The callbacks have no context, so what they do and see is kept here.
std::function<DorAgentComError(const std::wstring& user)> answer;
Texts calls;

DorAgentComError TestAccount(const std::wstring& server, const std::wstring& user, const std::wstring&,
                             bool useToken)
{
    EXPECT_TRUE(useToken);
    calls.push_back(server + L'/' + user);
    return answer(user);
}

void Found(const std::wstring& server, const std::wstring& user, const std::wstring& password)
{
    calls.push_back(L"found " + server + L'/' + user + L'/' + password);
}

Texts NamesIn(const AssignedDorvaneServers& list)
{
    Texts names;
    for (const DorvaneServer* server : list.GetServerList())
        names.push_back(server->Servername());
    return names;
}

class AssignedServersTest : public UnitTest
{
protected:
    AssignedServersTest()
    {
        TransportConfig::Instance().Update(
            [&](TransportSettings& settings) { settings.localDirMachineValues = scratch.path(); });
    }
    ~AssignedServersTest() override { EXPECT_THAT(trace.linesWith(L"hush"), IsEmpty()); }

    static void switchOn(bool TransportSettings::*setting)
    {
        TransportConfig::Instance().Update([&](TransportSettings& settings) { settings.*setting = true; });
    }

    std::wstring write(const std::string& content, int64_t time = SomeTime) const
    {
        return scratch.write(L"SITE/PC7.ini", content, time);
    }

    Texts actualized()
    {
        const int count = servers.ActualizeServerList();
        EXPECT_EQ(size_t(count), servers.GetServerList().size());
        return NamesIn(servers);
    }

    bool walk() { return servers.CheckServerAvailabity(TestAccount, Found); }

    Computer computer;
    AssignedDorvaneServers servers;
};

TEST_F(AssignedServersTest, SectionsOfOneServerJoinTheirAccountsInTheOrderOfTheSources)
{
    write(Assignments({Assignment("north", "third", "b", "Master"), Assignment("NORTH", "other", "A", "", ""),
                       Assignment("north", "first", "B"), Assignment("north", "second", "a"),
                       Assignment("north", "fourth", "b"), Assignment("beyond-the-size")},
                      "5x"));

    ASSERT_THAT(actualized(), ElementsAre(L"north", L"NORTH"));

    EXPECT_EQ(servers.GetServerList()[0]->Role(), L"Master");
    EXPECT_THAT(trace.linesWith(L"Server: "),
                ElementsAre(L"[SAC]  Server: north with user: first, password: is set",
                            L"[SAC]  Server: north with user: second, password: is set",
                            L"[SAC]  Server: north with user: third, password: is set",
                            L"[SAC]  Server: north with user: fourth, password: is set",
                            L"[SAC]  Server: NORTH with user: other, password:  is not set"));
    EXPECT_THAT(trace.linesWith(L"[SAC] Error"),
                ElementsAre(L"[SAC] Error Variable 'Password' has no value"));
}

TEST_F(AssignedServersTest, AnIncompleteSectionGivesOneErrorAndTheNextIsRead)
{
    const std::wstring section = L"HLVN_INTERNAL_ASSIGNED_DEPOT_SERVERS.1";
    const std::pair<std::string, std::wstring> cases[] = {
        {"", L"Section " + section + L" not found in \"" + scratch.path(L"SITE/PC7.ini") + L'"'},
        {"Role=Depot", L"Variable 'Server' not found in section '" + section + L'\''},
        {"Server=", L"Variable 'Server' has no value"},
        {"Server=s", L"Variable 'Source' not found in section '" + section + L'\''},
        {"Server=s\nSource=", L"Variable 'Source' has no value"},
        {"Server=s\nSource=A\nUser=\nPassword=hush", L"Variable 'User' has no value"},
        {"Server=s\nSource=A\nUser=u", L"Variable 'Password' not found in section '" + section + L'\''},
    };
    for (const auto& [content, error] : cases)
    {
        servers = {};
        trace.clear();
        write(Assignments({content, "server=good\nsource=A\nuser=u\npassword=hush"}));

        EXPECT_THAT(actualized(), ElementsAre(L"good")) << content;
        EXPECT_THAT(trace.linesWith(L"[SAC] Error"), ElementsAre(L"[SAC] Error " + error));
    }
}

TEST_F(AssignedServersTest, AFileWithoutAUsableSizeAssignsNothing)
{
    const std::pair<std::string, std::wstring> cases[] = {
        {"[other]\nsize=1", L"Section 'HLVN_INTERNAL_ASSIGNED_DEPOT_SERVERS' not found in \""},
        {"[HLVN_INTERNAL_ASSIGNED_DEPOT_SERVERS]", L"Variable 'size' not found in section 'HLVN_"},
        {Assignments({Assignment("s")}, " "), L"Variable 'size' has no value"},
        {Assignments({Assignment("s")}, "many"), L"Variable 'size' has no valid value: 0"},
        {Assignments({Assignment("s")}, "-1"), L"Variable 'size' has no valid value: -1"},
    };
    for (const auto& [content, error] : cases)
    {
        servers = {};
        trace.clear();
        write(content);

        EXPECT_FALSE(walk());
        EXPECT_TRUE(trace.hasInOrder({L"[SAC] Error " + error, L"No assigned DorvaneServer found!"}));
    }
}

TEST_F(AssignedServersTest, AHugeSizeIsCutShort)
{
    write(Assignments({Assignment("north")}, "99999999999999999999999"));

    EXPECT_THAT(actualized(), ElementsAre(L"north"));
    EXPECT_TRUE(trace.has(L"[SAC] Error Variable 'size' is too large"));
}

TEST_F(AssignedServersTest, ReadsAgainOnlyForAnotherTimeOrPathOrAFileThatIsBack)
{
    const std::wstring path = write(Assignments({Assignment("first")}));
    actualized();
    actualized();

    write(Assignments({Assignment("second")}));
    EXPECT_THAT(actualized(), ElementsAre(L"first"));
    EXPECT_TRUE(trace.has(L"file \"" + path + L"\" not changed since: 2023/11/14 22:14:00"));

    write(Assignments({Assignment("second")}), SomeTime + 1);
    EXPECT_THAT(actualized(), ElementsAre(L"second"));
    EXPECT_TRUE(trace.has(L"file \"" + path + L"\" changed at: 2023/11/14 22:14:01"));

    computer.domain = L"";
    scratch.write(L"PC7.ini", Assignments({Assignment("third")}), SomeTime + 1);
    EXPECT_THAT(actualized(), ElementsAre(L"third"));
    EXPECT_TRUE(trace.has(L"changed from \"" + path + L"\" to \"" + scratch.path() + L"\\\\PC7.ini\""));

    scratch.remove(L"PC7.ini");
    EXPECT_THAT(actualized(), IsEmpty());
    EXPECT_TRUE(trace.has(L"[SAC] Error Don't found machine values file \""));

    scratch.write(L"PC7.ini", Assignments({Assignment("fourth")}), SomeTime + 1);
    EXPECT_THAT(actualized(), ElementsAre(L"fourth"));
}

TEST_F(AssignedServersTest, TheMasterLeavesTheQueueButNotTheList)
{
    write(Assignments({Assignment("a", "u", "A", "Master"), Assignment("b", "u", "A", "master")}));
    EXPECT_THAT(actualized(), ElementsAre(L"a", L"b"));

    switchOn(&TransportSettings::excludeMasterServer);
    EXPECT_THAT(actualized(), ElementsAre(L"b"));
    trace.clear();
    servers.TraceOriginalData();
    EXPECT_TRUE(trace.hasInOrder({L"Server: a ", L"Server: b "}));

    write(Assignments({Assignment("a", "u", "A", "Master")}), SomeTime + 1);
    EXPECT_FALSE(walk());
    EXPECT_TRUE(
        trace.hasInOrder({L"No assigned DorvaneServers loaded", L"No assigned DorvaneServer found!"}));
}

TEST_F(AssignedServersTest, TheRandomOrderFollowsTheClockAndPutsEveryServerFirstInTime)
{
    FakeClock clock;
    switchOn(&TransportSettings::useRandomOrder);
    write(Assignments({Assignment("a"), Assignment("b"), Assignment("c")}));

    std::set<std::wstring> leaders;
    for (int second = 0; second < 20; ++second, clock.advance(1))
    {
        const Texts order = actualized();
        ASSERT_THAT(order, testing::UnorderedElementsAre(L"a", L"b", L"c"));
        EXPECT_EQ(actualized(), order);
        leaders.insert(order[0]);
    }
    EXPECT_EQ(leaders.size(), 3u);
}

TEST_F(AssignedServersTest, AFailureOfTheServerSkipsItsAccountsAndAnyOtherTriesTheNext)
{
    write(Assignments({Assignment("north", "a", "A"), Assignment("north", "b", "B"),
                       Assignment("north", "c", "C"), Assignment("south", "d")}));
    const Texts nextAccount{L"north/a", L"north/b", L"found north/b/hush"};
    const Texts nextServer{L"north/a", L"south/d", L"found south/d/hush"};
    const std::pair<DorAgentComError, Texts> cases[] = {
        {Unreachable, nextAccount}, {AccessDenied, nextAccount}, {Other, nextAccount},
        {Stopping, nextAccount},    {NameNotFound, nextServer},  {NoToken, nextServer},
    };
    for (const auto& [error, expected] : cases)
    {
        calls.clear();
        answer = [first = error](const std::wstring& user) { return user == L"a" ? first : Available; };
        EXPECT_TRUE(walk());
        EXPECT_EQ(calls, expected) << int(error);
    }

    trace.clear();
    answer = [](auto) { return Unreachable; };
    EXPECT_FALSE(walk());
    EXPECT_TRUE(trace.hasInOrder(
        {L"Failed, trying next assigned DorvaneServer", L"No more assigned DorvaneServer left"}));
}

TEST_F(AssignedServersTest, StoppingEndsThisWalkAndAllLaterOnes)
{
    write(Assignments({Assignment("north"), Assignment("south")}));
    answer = [&](auto) {
        servers.StopCheckingAvailability();
        return Unreachable;
    };

    EXPECT_FALSE(walk());
    EXPECT_FALSE(walk());

    EXPECT_THAT(calls, ElementsAre(L"north/user"));
    EXPECT_FALSE(trace.has(L"Failed, trying next"));
}

TEST_F(AssignedServersTest, ACopyOwnsCompleteServersOfItsOwn)
{
    switchOn(&TransportSettings::excludeMasterServer);
    write(Assignments({Assignment("a", "u", "A", "Master"), Assignment("b"), Assignment("c")}));
    actualized();
    AssignedDorvaneServers made(servers);
    AssignedDorvaneServers assigned;
    assigned = made;
    EXPECT_NE(made.GetServerList()[0], servers.GetServerList()[0]);
    EXPECT_NE(assigned.GetServerList()[0], made.GetServerList()[0]);

    scratch.remove(L"SITE");
    ASSERT_THAT(actualized(), IsEmpty());

    for (const AssignedDorvaneServers* copy : {&made, &assigned})
    {
        ASSERT_THAT(NamesIn(*copy), ElementsAre(L"b", L"c"));
        EXPECT_TRUE(copy->GetServerList()[1]->Initialized());
        EXPECT_EQ(copy->GetServerList()[1]->GetNumberCredentials(), 1);
    }
}

TEST_F(AssignedServersTest, ServersCompareByRoleAndAccountsAndHandOutCopies)
{
    hlvn_file::ini_file file;
    file.load(*WideToAnsi(write("[north]\n" + Assignment("north") + "\n[south]\n" + Assignment("south") +
                                "\n[master]\n" + Assignment("north", "user", "A", "Master") + "\n[guest]\n" +
                                Assignment("north", "guest"))));
    DorvaneServer north(file, "north");

    EXPECT_TRUE(north == DorvaneServer(file, "south"));
    EXPECT_FALSE(north == DorvaneServer(file, "master"));
    EXPECT_FALSE(north == DorvaneServer(file, "guest"));
    EXPECT_FALSE(DorvaneServer(north).Initialized());

    EXPECT_EQ(north.AddCredential(north), 1);
    EXPECT_FALSE(north == DorvaneServer(file, "south"));

    DorvaneServer::Credential account(file, "guest");
    EXPECT_FALSE(north.GetCredential(-1, account));
    EXPECT_FALSE(north.GetCredential(2, account));
    EXPECT_EQ(account.UserName(), L"guest");
    EXPECT_TRUE(north.GetCredential(1, account));
    EXPECT_TRUE(account == DorvaneServer::Credential(file, "north"));
    EXPECT_TRUE(account.Initialized());
}
} // namespace
