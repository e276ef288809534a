#include "DhcpService.h"
#include "MachineValues.h"
#include "Settling.h"
#include "support/AgentTest.h"
#include "support/HttpDepot.h"
#include "support/Linux.h"
#include "support/TestProgram.h"
#include "support/WebServiceDepot.h"

#include <winnetwk.h>

#include <future>
#include <set>

namespace
{
using testing::ElementsAre;
using testing::IsEmpty;

constexpr auto ServerKey = L"Software\\Halvoran\\Platform\\Service\\Host\\Server";
constexpr auto DhcpKey = L"Software\\halvoran\\DHCPOptions";
constexpr auto CacheItemsKey = L"SOFTWARE\\HALVORAN\\ComManager\\CACHE\\Items";
const std::string Password(DepotPassword, DepotPassword + wcslen(DepotPassword));

std::wstring CacheItemKey(const std::wstring& item)
{
    return std::wstring(CacheItemsKey).append(L"\\").append(item);
}

std::optional<std::wstring> ProcessVariable(const wchar_t* name)
{
    std::wstring value(MAX_PATH, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), MAX_PATH);
    return length ? std::optional(value.substr(0, length)) : std::nullopt;
}

class ServerCheck : public AgentTest
{
protected:
    ~ServerCheck() override { EXPECT_THAT(trace.linesWith(DepotPassword), IsEmpty()); }

    /// The servers are "leased", "assigned", "remembered" and, in the configuration, "127.0.0.1".
    void offerAServerInEachSource()
    {
        config.furtherXml = "<UseAssignedDorvaneServers enabled='True'/>"
                            "<DHCPOptions enabled='true'>"
                            "<DHCPEntry id='1'>DorvaneServer</DHCPEntry><DHCPEntry id='2'>DorUser</DHCPEntry>"
                            "<DHCPEntry id='3'>DorPW</DHCPEntry><DHCPEntry id='4'>Site</DHCPEntry>"
                            "</DHCPOptions>";
        dhcp.adapters = {{{{1, "leased"}, {2, "LEASE\\agent"}, {3, Password}, {4, "north"}}}};
        local.write(L"machinevalues/SITE/PC7.ini",
                    Assignments({Assignment("assigned", "guest", "A"),
                                 Assignment("assigned", "INI\\agent", "B", "", Password)}));
        remember(L"remembered");
    }

    void remember(const wchar_t* server)
    {
        registry.setString(MachineEnvironmentKey, L"DorvaneServer", server);
    }
    auto variable(const wchar_t* name) const { return registry.getString(MachineEnvironmentKey, name); }

    void expectPublished(const std::wstring& server, const std::wstring& user)
    {
        EXPECT_EQ(variable(L"DorvaneServer"), server);
        EXPECT_EQ(registry.getString(ServerKey, L"Name"), server);
        EXPECT_EQ(registry.getString(ServerKey, L"User"), user);
        EXPECT_EQ(registry.getString(ServerKey, L"Password"), DepotPassword);
    }

    /// Holds the next connections at the gate.
    ImportReplacement holdConnections()
    {
        return REPLACE_IMPORT(WNetAddConnection2W, [this](auto real, auto... arguments) {
            gate.pass();
            return real(arguments...);
        });
    }

    std::future<int32_t> poll(const wchar_t* reason)
    {
        return std::async(std::launch::async, dll.TriggerPolling, reason);
    }

    Computer computer;
    DhcpService dhcp;
    Settling settling;
    Gate gate;
};

TEST_F(ServerCheck, EachSourceTakesOverWhenThoseBeforeItFail)
{
    offerAServerInEachSource();
    start();
    expectPublished(L"leased", L"LEASE\\agent");
    EXPECT_EQ(variable(L"Site"), L"north");
    EXPECT_EQ(variable(L"DorPW"), DepotPassword);

    network.refuse(L"leased", ERROR_BAD_NETPATH);
    EXPECT_EQ(dll.TriggerPolling(nullptr), 1);
    expectPublished(L"assigned", L"INI\\agent");
    EXPECT_EQ(variable(L"Site"), std::nullopt);
    EXPECT_EQ(variable(L"DorPW"), std::nullopt);
    EXPECT_FALSE(registry.hasKey(DhcpKey));

    network.refuse(L"assigned", ERROR_BAD_NETPATH);
    remember(L"remembered");
    EXPECT_EQ(dll.TriggerPolling(nullptr), 1);
    expectPublished(L"remembered", L"INI\\agent");

    network.refuse(L"remembered", ERROR_BAD_NETPATH);
    trace.clear();
    EXPECT_EQ(dll.TriggerPolling(L"last"), 1);
    expectPublished(L"127.0.0.1", DepotUser);
    EXPECT_TRUE(trace.hasInOrder({
        L"[SAC]  START Checking server availability triggered by 'last'",
        L"[SAC]  DHCP-DorvaneServer: leased, DHCP-User: LEASE\\agent, DHCP-Password: is set",
        L"[SAC]  DorvaneServer from DHCP options: leased is not available",
        L"[SAC]  No more assigned DorvaneServer left",
        L"[SAC]  ENV-DorvaneServer: remembered, ENV-User: INI\\agent, ENV-Password: is set",
        L"[SAC]  DorvaneServer from environment: remembered is not available",
        L"[SAC]  Found agent template with configuration in " + local.path(L"config/transport.xml"),
        L"[SAC]  Fallback-DorvaneServer: 127.0.0.1, Fallback-User: agent, Fallback-Password: is set",
        L"[SAC]  Checking availability of server <127.0.0.1> with user <agent> using configured protocol <SMB>",
        L"[SAC]  Setting DorvaneServer environment variable to: 127.0.0.1",
        L"\\Host\\Server\\Password to its value",
        L"[SAC]  END Checking server availability triggered by 'last'",
    }));

    depot.write(L"dds/site.dds", "from the chosen server");
    EXPECT_EQ(getDds(), 1);
}

TEST_F(ServerCheck, ANameThatNamesTheLeasedPasswordStaysAsItIsWritten)
{
    config.furtherXml = "<DHCPOptions enabled='true'>"
                        "<DHCPEntry id='1'>DorvaneServer</DHCPEntry><DHCPEntry id='2'>DorUser</DHCPEntry>"
                        "<DHCPEntry id='3'>DorPW</DHCPEntry><DHCPEntry id='3'>Copy</DHCPEntry>"
                        "<DHCPEntry id='4'>Site</DHCPEntry>"
                        "</DHCPOptions>";
    dhcp.adapters = {{{{1, "127.0.0.1"}, {2, ToUtf8(DepotUser)}, {3, Password}, {4, "north"}}}};
    start();
    ASSERT_EQ(variable(L"Copy"), DepotPassword);

    const WebServiceDepot service(depot);
    config.protocols = {service.entry(), ShareEntryFor(depot)};
    reload();
    depot.write(L"packages/%DorPW%/setup.inf", "as written");
    for (const wchar_t* name : {L"%DorPW%", L"App%DorPW%", L"%DORPW%", L"%copy%\\x"})
        getPackage(name);
    // Other variables still stand for their values.
    EXPECT_EQ(getPackage(L"%Site%").state, DOR_JOB_FAILED);

    const std::vector<WebServiceDepot::Request> lists = service.requests(WebService::List);
    EXPECT_EQ(lists.size(), 5u);
    for (const WebServiceDepot::Request& request : lists)
        EXPECT_THAT(request.body, testing::Not(testing::HasSubstr(Password)));
    EXPECT_THAT(lists.back().body, testing::HasSubstr("north"));
    EXPECT_EQ(local.read(L"packages/%DorPW%/setup.inf"), "as written");
    for (const auto& [name, content] : local.tree())
        EXPECT_THAT(name, testing::Not(testing::HasSubstr(DepotPassword)));

    // The share finds the folder also in other letters.
    std::set<std::wstring> catalogued;
    for (const std::wstring& item : registry.subkeys(CacheItemsKey))
    {
        catalogued.insert(registry.getString(CacheItemKey(item), L"Name").value_or(L""));
        catalogued.insert(registry.getString(CacheItemKey(item), L"Path").value_or(L""));
    }
    EXPECT_EQ(catalogued, (std::set<std::wstring>{L"%DorPW%", L"%DORPW%"}));
    EXPECT_EQ(registry.getString(ServerKey, L"Password"), DepotPassword);
}

/// A configuration that names the leased password as DorPW and as Copy, with a folder of the web server and a
/// package named "%Copy%"; and a configuration after it that does not name Copy.
class AnEarlierAlias : public ServerCheck
{
protected:
    AnEarlierAlias()
    {
        config.furtherXml = "<DHCPOptions enabled='true'>"
                            "<DHCPEntry id='1'>DorvaneServer</DHCPEntry><DHCPEntry id='2'>DorUser</DHCPEntry>"
                            "<DHCPEntry id='3'>DorPW</DHCPEntry><DHCPEntry id='3'>Copy</DHCPEntry>"
                            "</DHCPOptions>";
        dhcp.adapters = {{{{1, "127.0.0.1"}, {2, ToUtf8(DepotUser)}, {3, Password}}}};
        ProtocolEntry web = http.entry();
        web.parameters[L"RemoteDirDDS"] = L"%Copy%";
        config.protocols = {web, service.entry(), ShareEntryFor(depot)};
    }

    void startWithCopy()
    {
        start();
        ASSERT_EQ(variable(L"Copy"), DepotPassword);
    }

    /// Neither the folder nor the package may bring the password into a request, a folder or the catalogue.
    void expectCopyToStayAsWritten()
    {
        getDds();
        getPackage(L"%Copy%");

        for (const std::string& request : http.nginx.requests())
            EXPECT_THAT(request, testing::Not(testing::HasSubstr(Password)));
        for (const WebServiceDepot::Request& request : service.requests(WebService::List))
            EXPECT_THAT(request.body, testing::Not(testing::HasSubstr(Password)));
        for (const auto& [name, content] : local.tree())
            EXPECT_THAT(name, testing::Not(testing::HasSubstr(DepotPassword)));
        for (const std::wstring& item : registry.subkeys(CacheItemsKey))
        {
            for (const wchar_t* value : {L"Name", L"Path"})
                EXPECT_THAT(registry.getString(CacheItemKey(item), value).value_or(L""),
                            testing::Not(testing::HasSubstr(DepotPassword)));
        }
    }

    HttpDepot http{depot};
    WebServiceDepot service{depot};
};

/// The parameter is the part of the later configuration that would name Copy.
class AnAliasOfAnEarlierConfiguration : public AnEarlierAlias, public testing::WithParamInterface<const char*>
{
};

TEST_P(AnAliasOfAnEarlierConfiguration, StaysAsItIsWritten)
{
    startWithCopy();
    config.furtherXml = GetParam();
    reload();
    expectCopyToStayAsWritten();
}

INSTANTIATE_TEST_SUITE_P(, AnAliasOfAnEarlierConfiguration,
                         testing::Values("<DHCPOptions enabled='false'/>",
                                         "<DHCPOptions enabled='true'>"
                                         "<DHCPEntry id='1'>DorvaneServer</DHCPEntry>"
                                         "<DHCPEntry id='2'>DorUser</DHCPEntry>"
                                         "<DHCPEntry id='3'>DorPW</DHCPEntry>"
                                         "</DHCPOptions>"),
                         [](const auto& info) {
                             return info.index == 0 ? "WithoutDhcp" : "WithThePasswordAlone";
                         });

TEST_F(AnEarlierAlias, StaysAsItIsWrittenInANewProcess)
{
    startWithCopy();
    dll.DeinitDorComDll();
    dll.unload();

    // This process keeps the variable, as a new one takes it from the machine's. A check that finds a server
    // takes it away, one that finds none leaves it.
    dll.load();
    config.furtherXml = "<DHCPOptions enabled='false'/>";
    network.refuse(L"127.0.0.1", ERROR_BAD_NETPATH);
    service.stop();
    start();
    network.refuse(L"127.0.0.1", 0);
    ASSERT_EQ(ProcessVariable(L"Copy"), DepotPassword);
    expectCopyToStayAsWritten();
}

/// A lease that names its password ChainA as well as DorPW: the whole account, with the configured password,
/// or no user and a password of its own.
struct LeasedAccount
{
    const char* name;
    std::optional<std::string> user;
    std::string password;
};

class ALeasedPasswordInANewProcess : public ServerCheck, public testing::WithParamInterface<LeasedAccount>
{
};

TEST_P(ALeasedPasswordInANewProcess, StaysOutOfTheNamesThatReferToItsAlias)
{
    const LeasedAccount& lease = GetParam();
    const std::wstring password = FromUtf8(lease.password);
    config.furtherXml = "<DHCPOptions enabled='true'>"
                        "<DHCPEntry id='1'>DorvaneServer</DHCPEntry><DHCPEntry id='2'>DorUser</DHCPEntry>"
                        "<DHCPEntry id='3'>DorPW</DHCPEntry><DHCPEntry id='3'>ChainA</DHCPEntry>"
                        "</DHCPOptions>";
    dhcp.adapters = {{{{1, "127.0.0.1"}, {3, lease.password}}}};
    if (lease.user)
        dhcp.adapters[0].options[2] = *lease.user;
    start();
    expectPublished(L"127.0.0.1", DepotUser);
    // The whole account becomes the machine's variables under each of its names; half of one under none.
    const std::optional<std::wstring> leased = lease.user ? std::optional(password) : std::nullopt;
    ASSERT_EQ(variable(L"DorPW"), leased);
    ASSERT_EQ(variable(L"ChainA"), leased);
    EXPECT_THAT(trace.linesWith(password), IsEmpty());

    // A service manager that started before the lease gives the next host an environment without DorPW. Its
    // file configures another password and names the alias in each kind of place where a reference is
    // expanded: the account, a local folder, the machine-values file and a DHCP option's name.
    SetEnvironmentVariableW(L"DorPW", nullptr);
    Configuration next(local);
    next.common[L"Password"] = L"another";
    next.common[L"Username"] = L"%ChainA%";
    next.common[L"LocalDirInv"] = local.path(L"inv%ChainA%");
    next.common[L"LocalDirMachineValues"] = local.path(L"values%ChainA%");
    next.protocols = config.protocols;
    next.furtherXml = "<UseAssignedDorvaneServers enabled='true'/>"
                      "<DHCPOptions enabled='true'><DHCPEntry id='4'>%ChainA%</DHCPEntry></DHCPOptions>";
    const std::wstring file = local.write(L"config/next.xml", next.toXml());
    const TestProgram host(L"TracedHost.exe", L'"' + file + L"\" \"" + local.path(L"next.log") + L'"');
    ASSERT_EQ(host.wait(), 0u);

    const std::string lines = local.read(L"next.log").value_or("");
    EXPECT_THAT(lines, testing::Not(testing::HasSubstr(lease.password)));
    for (const char* written : {"Fallback Server: 127.0.0.1, account: %ChainA%", "values%ChainA%\\",
                                "Option \"%ChainA%\" with ID 4 will be requested"})
        EXPECT_THAT(lines, testing::HasSubstr(written));
    EXPECT_TRUE(local.exists(L"inv%ChainA%"));
    EXPECT_FALSE(local.exists(L"inv" + password));
}

INSTANTIATE_TEST_SUITE_P(, ALeasedPasswordInANewProcess,
                         testing::Values(LeasedAccount{"Whole", ToUtf8(DepotUser), Password},
                                         LeasedAccount{"WithoutUser", std::nullopt, "lease's own"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ServerCheck, ACheckThatFindsNothingLeavesAllThatWasPublished)
{
    offerAServerInEachSource();
    start();
    for (const wchar_t* server : {L"leased", L"assigned", L"127.0.0.1"})
        network.refuse(server, ERROR_BAD_NETPATH);

    EXPECT_EQ(dll.TriggerPolling(nullptr), 0);

    expectPublished(L"leased", L"LEASE\\agent");
    EXPECT_EQ(variable(L"Site"), L"north");
    EXPECT_TRUE(trace.has(L"DorvaneServer from config file: 127.0.0.1 is not available"));
}

TEST_F(ServerCheck, ADhcpRecordThatWasClearedIsNotClearedAgainWhereTheClassIdKeepsItsKey)
{
    offerAServerInEachSource();
    registry.setString(DhcpKey, L"ClassID", L"agents");
    start();
    EXPECT_EQ(variable(L"Site"), L"north");

    network.refuse(L"leased", ERROR_BAD_NETPATH);
    EXPECT_EQ(dll.TriggerPolling(nullptr), 1);
    expectPublished(L"assigned", L"INI\\agent");
    EXPECT_EQ(variable(L"Site"), std::nullopt);
    EXPECT_EQ(trace.count(L"[SAC]  Unset all dhcp variables"), 1u);

    trace.clear();
    EXPECT_EQ(dll.TriggerPolling(nullptr), 1);
    expectPublished(L"assigned", L"INI\\agent");
    EXPECT_THAT(trace.linesWith(L"dhcp variables"), IsEmpty());
    EXPECT_THAT(trace.linesWith(L"the value 'Options'"), IsEmpty());
    EXPECT_EQ(registry.getString(DhcpKey, L"ClassID"), L"agents");
}

TEST_F(ServerCheck, HalfALeasedAccountGivesWayToTheConfiguredOneAndBecomesNoVariable)
{
    offerAServerInEachSource();
    dhcp.adapters[0].options.erase(3);

    start();

    expectPublished(L"leased", DepotUser);
    EXPECT_EQ(variable(L"Site"), L"north");
    EXPECT_EQ(variable(L"DorUser"), std::nullopt);
    EXPECT_EQ(variable(L"DorPW"), std::nullopt);
    EXPECT_TRUE(trace.hasInOrder(
        {L"[SAC] Error Get value for DorvaneServer, but no value for user and / or password !",
         L"DHCP-DorvaneServer: leased, Fallback-User: agent, Fallback-Password: is set"}));
}

TEST_F(ServerCheck, AServerOptionInAnotherLetterCaseNeverTakesThePublishedServerAway)
{
    offerAServerInEachSource();
    const std::string entry = ">DorvaneServer<";
    config.furtherXml.replace(config.furtherXml.find(entry), entry.size(), ">dorvaneserver<");
    start();
    expectPublished(L"leased", L"LEASE\\agent");

    network.refuse(L"leased", ERROR_BAD_NETPATH);
    EXPECT_EQ(dll.TriggerPolling(nullptr), 1);

    expectPublished(L"assigned", L"INI\\agent");
    EXPECT_EQ(variable(L"Site"), std::nullopt);
    EXPECT_FALSE(registry.hasKey(DhcpKey));
}

TEST_F(ServerCheck, MalformedSourcesArePassedOver)
{
    offerAServerInEachSource();
    dhcp.adapters[0].options[1] = std::string(2000, 'x');
    local.write(L"machinevalues/SITE/PC7.ini", Assignments({"Server=assigned"}));

    start();

    expectPublished(L"remembered", DepotUser);
    EXPECT_TRUE(
        trace.hasInOrder({L"DHCP Parameter too large", L"No configuration settings in DHCP options found",
                          L"Variable 'Source' not found", L"No assigned DorvaneServer found!",
                          L"ENV-DorvaneServer: remembered, Fallback-User: agent"}));
}

TEST_F(ServerCheck, SourcesThatAreSwitchedOffAndTheProcessEnvironmentAreNotAsked)
{
    offerAServerInEachSource();
    config.furtherXml = "<DHCPOptions enabled='false'/>";
    remember(L"");
    SetEnvironmentVariableW(L"DorvaneServer", L"inherited");
    static int changes = 0;
    dll.RegisterNotification([](int32_t) { ++changes; });

    start();

    expectPublished(L"127.0.0.1", DepotUser);
    EXPECT_EQ(dhcp.askedAdapters, L"");
    EXPECT_TRUE(trace.has(L"No Dorvane Server in environment set"));

    registry.removeKey(ServerKey);
    EXPECT_EQ(dll.SetConfigMode(nullptr), 1);
    EXPECT_TRUE(trace.has(L"END Checking server availability triggered by 'Setting config mode'"));
    expectPublished(L"127.0.0.1", DepotUser);
    EXPECT_EQ(changes, 1);
}

TEST_F(ServerCheck, OpensWithItsSettings)
{
    offerAServerInEachSource();
    registry.setNumber(L"Software\\halvoran\\Agent", L"OsInstallMode", 1);
    start();
    EXPECT_TRUE(trace.hasInOrder({
        L"START Checking server availability triggered by 'Initialization of DorAgentComDll'",
        L"START Configuration for checking server availability",
        L"Using Agent Template 'Test' (Version 1.0)",
        L"Use DHCP options <on>",
        L"Use assigned DorvaneServers <on>; Use random order <off>; Exclude Dorvane Master Server <off>",
        L"Fallback Server: 127.0.0.1, account: agent",
        L"Active protocol: SMB (OS install mode)",
        L"END Configuration for checking server availability",
    }));

    registry.setNumber(L"Software\\halvoran\\Agent", L"OsInstallMode", 2);
    // Without a thread for its job each test fails at once, so these entries need no server.
    const auto noJobs = FAIL_IMPORT(CreateThread, nullptr, ERROR_NOT_ENOUGH_MEMORY);
    const std::pair<std::vector<ProtocolEntry>, std::wstring> cases[] = {
        {{{L"FTP"}, {L"WSHTTP", {{L"Secure", L"TRUE"}}}, {L"SMB"}}, L"[SAC]  Active protocol: HTTPS"},
        {{{L"WSHTTP"}}, L"[SAC]  Active protocol: HTTP"},
        {{{L"smb"}}, L"[SAC]  , no protocol found"},
    };
    for (const auto& [protocols, line] : cases)
    {
        config.protocols = protocols;
        reload();
        trace.clear();
        dll.TriggerPolling(nullptr);
        EXPECT_THAT(trace.lines(), testing::Contains(line));
    }
}

TEST_F(ServerCheck, CallersThatComeTogetherShareOneCheck)
{
    start();
    remember(L"remembered");
    const auto held = holdConnections();
    trace.clear();

    std::vector<std::future<int32_t>> callers;
    callers.push_back(poll(L"first"));
    ASSERT_TRUE(gate.waitUntilReached());
    for (const std::wstring number : {L"1", L"2", L"3"})
    {
        callers.push_back(poll(L"further"));
        EXPECT_TRUE(trace.waitFor(number + L". Further call checking server availability triggered by "
                                           L"'further' waiting for the result of a running check job"));
    }
    gate.open();
    for (auto& caller : callers)
        EXPECT_EQ(caller.get(), 1);

    EXPECT_EQ(trace.count(L"START Checking"), 1u);
    EXPECT_TRUE(trace.has(L"'3' further calls waiting for the result of checking server availability"));
    EXPECT_EQ(
        trace.count(
            L"was released. Server available: DorvaneServer: remembered, User: agent, Password: is set"),
        3u);
    EXPECT_EQ(trace.count(L"All further calls checking server availability released"), 1u);
}

TEST_F(ServerCheck, ACallerThatComesWhileWaitersAreReleasedRunsACheckOfItsOwnAfterThem)
{
    static const Gate release;
    const TraceCallback holdTheRelease = [](int32_t level, const wchar_t* text, uint32_t length) {
        TraceRecorder::record(level, text, length);
        if (wcsstr(text, L"1. Further call") && wcsstr(text, L"was released"))
            release.pass();
    };
    ASSERT_EQ(dll.InitDorComDll(writeConfig().c_str(), nullptr, holdTheRelease), 1);
    const auto held = holdConnections();
    trace.clear();

    auto first = poll(L"first");
    ASSERT_TRUE(gate.waitUntilReached());
    auto further = poll(L"further");
    ASSERT_TRUE(
        trace.waitFor(L"1. Further call checking server availability triggered by 'further' waiting"));
    gate.open();
    ASSERT_TRUE(release.waitUntilReached());
    auto last = poll(L"last");
    EXPECT_EQ(last.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    release.open();

    EXPECT_EQ(first.get(), 1);
    EXPECT_EQ(further.get(), 1);
    EXPECT_EQ(last.get(), 1);
    EXPECT_TRUE(trace.hasInOrder({L"END Checking server availability triggered by 'first'",
                                  L"All further calls checking server availability released",
                                  L"START Checking server availability triggered by 'last'"}));
    EXPECT_EQ(trace.count(L"Further call"), 2u);
}

TEST_F(ServerCheck, CallersThatKeepComingAreAllAnsweredAndNoChecksOverlap)
{
    network.refuse(L"127.0.0.1", ERROR_BAD_NETPATH);
    start();

    constexpr int Callers = 6;
    std::vector<std::future<void>> callers;
    callers.reserve(Callers);
    for (int caller = 0; caller < Callers; ++caller)
    {
        callers.push_back(std::async(std::launch::async, [&] {
            for (int call = 0; call < 15; ++call)
                EXPECT_EQ(dll.TriggerPolling(nullptr), 0);
        }));
    }
    callers.clear();

    const std::vector<std::wstring> marks = trace.linesWith(L" Checking server availability triggered");
    for (size_t index = 0; index < marks.size(); ++index)
        ASSERT_THAT(marks[index], testing::StartsWith(index % 2 ? L"[SAC]  END" : L"[SAC]  START"));
    EXPECT_EQ(marks.size() / 2 + trace.count(L"was released. No server available!"), 1u + 6 * 15);
}

TEST_F(ServerCheck, NoCheckIsMadeWhileAJobWorksAgainstTheDepot)
{
    start();
    remember(L"remembered");
    const auto held = holdConnections();
    const GUID job = startJob(dll.GetDDS);
    ASSERT_TRUE(gate.waitUntilReached());
    trace.clear();

    EXPECT_EQ(dll.TriggerPolling(L"busy"), 1);

    EXPECT_THAT(
        trace.linesWith(L"[SAC]"),
        ElementsAre(L"[SAC]  Checking server availability triggered by 'busy' will use the credentials of "
                    L"a running remote job: DorvaneServer: 127.0.0.1, User: agent, Password: is set"));
    gate.open();
    finish(job);
}

TEST_F(ServerCheck, AShutdownEndsTheCheckOfANetworkChangeAndTheNextStartChecksAgain)
{
    offerAServerInEachSource();
    start();
    network.refuse(L"leased", ERROR_BAD_NETPATH);
    const auto held = holdConnections();
    ASSERT_TRUE(networkChanges.change(NetworkChanges::Table::Addresses) && settling.hasBegun(1));
    auto settled = std::async(std::launch::async, [&] { return settling.end(); });
    ASSERT_TRUE(gate.waitUntilReached());
    EXPECT_TRUE(trace.has(L"START Checking server availability triggered by 'IP settings changed'"));
    trace.clear();

    auto waiter = poll(L"waiter");
    EXPECT_TRUE(trace.waitFor(L"waiting for the result"));
    auto shutdown = std::async(std::launch::async, dll.DeinitDorComDll);
    EXPECT_TRUE(trace.waitFor(L"[SAC]  Stop checking server availability!"));
    gate.open();

    EXPECT_EQ(waiter.get(), 0);
    EXPECT_EQ(shutdown.get(), 1);
    EXPECT_TRUE(settled.get());
    EXPECT_EQ(networkChanges.pending(), 0u);
    EXPECT_THAT(trace.linesWith(L"Loading "), IsEmpty());

    dhcp.adapters[0].options[1] = "other";
    EXPECT_EQ(dll.TriggerPolling(nullptr), 0);
    EXPECT_THAT(network.sessions(), IsEmpty());

    dhcp.adapters.clear();
    start();
    expectPublished(L"assigned", L"INI\\agent");
}

TEST_F(ServerCheck, ACheckThatEndsWhileTheChecksAreStoppedFindsNoServer)
{
    start();
    const Gate publishing;
    const auto held =
        REPLACE_IMPORT(RegCreateKeyExW, [&](auto real, HKEY root, const wchar_t* path, auto... rest) {
            if (std::wstring_view(path) == ServerKey)
                publishing.pass();
            return real(root, path, rest...);
        });
    auto polled = poll(L"late");
    ASSERT_TRUE(publishing.waitUntilReached());
    // It joins a check that has found its server.
    auto waiter = poll(L"waiter");
    ASSERT_TRUE(trace.waitFor(L"'waiter' waiting for the result of a running check job"));

    auto shutdown = std::async(std::launch::async, dll.DeinitDorComDll);
    EXPECT_TRUE(trace.waitFor(L"[SAC]  Stop checking server availability!"));
    publishing.open();

    EXPECT_EQ(polled.get(), 0);
    EXPECT_EQ(waiter.get(), 0);
    EXPECT_EQ(shutdown.get(), 1);
    EXPECT_TRUE(trace.has(L"triggered by 'waiter' is released. Service is stopping!"));
}

TEST_F(ServerCheck, PublishesAnAccountWithoutAPasswordAsAnEmptyOne)
{
    config.common[L"Password"] = L"";
    // This depot lets the account in without a password.
    const auto open = REPLACE_IMPORT(
        WNetAddConnection2W, [](auto real, NETRESOURCEW* share, const wchar_t* password, auto... rest) {
            return real(share, password && *password ? password : DepotPassword, rest...);
        });

    start();

    EXPECT_EQ(registry.getString(ServerKey, L"User"), DepotUser);
    EXPECT_EQ(registry.getString(ServerKey, L"Password"), L"");
    EXPECT_TRUE(trace.has(std::wstring(L"INFO ConnectionTester Set HKEY_LOCAL_MACHINE\\") + ServerKey +
                          L"\\Password to an empty string"));
}

TEST_F(ServerCheck, AFailedInitialisationEndsTheWatchButLeavesCheckingPossible)
{
    config.common[L"LocalDirPackage"] = L"Q:\\nowhere";

    EXPECT_EQ(dll.InitDorComDll(writeConfig().c_str(), nullptr, TraceRecorder::record), 0);

    EXPECT_EQ(networkChanges.pending(), 0u);
    EXPECT_EQ(dll.TriggerPolling(nullptr), 1);

    config = Configuration(local);
    start();
    EXPECT_TRUE(Eventually([&] { return networkChanges.pending() == 3; }));
}
} // namespace
