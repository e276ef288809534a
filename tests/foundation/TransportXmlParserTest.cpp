#include "foundation/config/TransportXmlParser.h"

#include "foundation/config/PasswordVariables.h"
#include "foundation/system/Thread.h"
#include "foundation/text/Text.h"
#include "support/ProtectedPassword.h"
#include "support/UnitTest.h"

namespace
{
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

constexpr auto FullSection = R"(
    <MaxRunningJobs Platform="Linux">9</MaxRunningJobs>
    <MaxRunningJobs Platform="Windows"> +3 jobs</MaxRunningJobs>
    <CacheItemExpiration>5000000000</CacheItemExpiration>
    <MinFreeDiskSpace>6000000000</MinFreeDiskSpace>
    <UseAssignedDorvaneServers enabled="TRUE">
        <UseRandomOrder>True</UseRandomOrder><ExcludeMasterServer>yes</ExcludeMasterServer>
    </UseAssignedDorvaneServers>
    <Protocols>
        <CommonParameters>
            <!-- a comment -->
            <Throttling>40</Throttling><DDCMultipleFiles>TRUE</DDCMultipleFiles>
            <Servername>first</Servername><Servername>depot</Servername>
            <Servername Platform="windows">other</Servername><servername>other</servername>
            <LocalCache>%ROOT%\cache</LocalCache>
        </CommonParameters>
        <Protocol Type="SMB" Priority="2" IsActive="TRUE">
            <!-- a comment -->
            <Dir>%ROOT%</Dir><Empty/><Port Platform="Linux">1</Port>
        </Protocol>
        <Protocol Type="FTP" IsActive="1"/>
        <Protocol Type="%ROOT%" IsActive="true"/>
    </Protocols>
    <Protocols><Protocol Type="BITS" IsActive="true"/></Protocols>
    <DHCPOptions enabled="true">
        <Before id="1">Before</Before>
        <DHCPEntry id="201">DorvaneServer</DHCPEntry><DHCPEntry>NoId</DHCPEntry><DHCPEntry id="2"/>
        <After id="202">DorUser</After><DHCPEntry id="3" Platform="Linux">Linux</DHCPEntry>
    </DHCPOptions>)";

std::string Document(const std::string& section, const std::string& version = "1")
{
    return "<?xml version='1.0'?>\r\n<AgentTemplate Name='Site' Version='" + version + "'><Transport>" +
           section + "</Transport></AgentTemplate>";
}

std::string Common(const std::string& parameters)
{
    return "<Protocols><CommonParameters>" + parameters + "</CommonParameters></Protocols>";
}

std::string Repeat(const std::string& text, int times)
{
    std::string all;
    while (times-- > 0)
        all += text;
    return all;
}

class Parser : public UnitTest
{
protected:
    Parser() { SetEnvironmentVariableW(L"ROOT", L"C:\\agent"); }

    bool load(const std::string& document) { return parser.Load(scratch.write(name, document)); }

    const std::wstring name = L"\u914D\u7F6E\\transport.xml";
    TransportConfig& config = TransportConfig::Instance();
    TransportXmlParser& parser = GetTransportXmlParser();
};

TEST_F(Parser, ReadsEveryKindOfSetting)
{
    ASSERT_TRUE(load(Document(FullSection, "4.2")));

    EXPECT_EQ(config.GetAgentTemplateName(), L"Site");
    EXPECT_EQ(config.GetAgentTemplateVersion(), L"4.2");
    EXPECT_EQ(config.GetMaxRunningJobs(), 3);
    EXPECT_EQ(config.GetCacheItemExpiration(), 5'000'000'000);
    EXPECT_EQ(config.GetMinFreeDiskSpace(), 6'000'000'000);
    EXPECT_TRUE(config.UseAssignedDorvaneServers());
    EXPECT_TRUE(config.UseRandomOrder());
    EXPECT_FALSE(config.ExcludeMasterServer());
    EXPECT_EQ(config.GetThrottling(), 40);
    EXPECT_TRUE(config.DDCMultipleFiles());
    EXPECT_EQ(config.GetServername(), L"depot");
    EXPECT_EQ(config.GetLocalCache(), L"C:\\agent\\cache");
    EXPECT_TRUE(config.dhcpOptionsEnabled());
    EXPECT_THAT(config.dhcpOptions().GetOptions(),
                ElementsAre(Pair(L"DorUser", 202), Pair(L"DorvaneServer", 201)));

    const auto protocols = config.GetProtocols();
    ASSERT_EQ(protocols.size(), 2u);
    EXPECT_EQ(protocols[0].GetType(), L"SMB");
    EXPECT_EQ(protocols[0].GetPriority(), 2);
    EXPECT_THAT(protocols[0].GetParameters(), ElementsAre(Pair(L"Dir", L"C:\\agent")));
    EXPECT_EQ(protocols[1].GetType(), L"%ROOT%");
    EXPECT_EQ(protocols[1].GetPriority(), -1);

    EXPECT_THAT(
        trace.lines(),
        ElementsAre(L"INFO Transport Xml Parser MinBandwidth is set to 0 and max running jobs is set to 3",
                    L"INFO Transport Xml Parser Protocol FTP is inactive and will be ignored"));
}

TEST_F(Parser, GivesEachCommonParameterToItsGetter)
{
    using C = TransportConfig;
    const std::pair<std::string, std::wstring (C::*)() const> getters[] = {
        {"Username", &C::GetUsername},
        {"Password", &C::GetPassword},
        {"LocalDirPackage", &C::GetLocalDirPackage},
        {"LocalDirDDS", &C::GetLocalDirDDS},
        {"LocalDirUserDDC", &C::GetLocalDirUserDDC},
        {"LocalDirMachineDDC", &C::GetLocalDirMachineDDC},
        {"LocalDirUserValues", &C::GetLocalDirUserValues},
        {"LocalDirMachineValues", &C::GetLocalDirMachineValues},
        {"LocalDirLog", &C::GetLocalDirLog},
        {"LocalDirAdditionalFiles", &C::GetLocalDirAdditionalFiles},
        {"LocalDirInv", &C::GetLocalDirInv},
        {"LocalDirInvConfig", &C::GetLocalDirInvConfig},
        {"DDSFileName", &C::GetDDSFileName},
        {"DDCFileName", &C::GetDDCFileName},
    };
    std::string parameters;
    for (const auto& [key, getter] : getters)
        parameters.append("<").append(key).append(">").append(key).append("\xE4</").append(key).append(">");
    ASSERT_TRUE(load("<AgentTemplate><Transport>" + Common(parameters) + "</Transport></AgentTemplate>"));

    for (const auto& [key, getter] : getters)
        EXPECT_EQ((config.*getter)(), std::wstring(key.begin(), key.end()) + L'\u00E4');
}

TEST_F(Parser, AReferenceToThePasswordIsExpandedOnlyInAPassword)
{
    SetEnvironmentVariableW(L"DorPW", L"secret");
    SetEnvironmentVariableW(L"Copy", L"secret");
    SetEnvironmentVariableW(L"Site", L"north");
    // Copy is asked for with the password's id, Site with another one.
    ASSERT_TRUE(load(Document(R"(
        <Protocols>
            <CommonParameters>
                <Servername>%DorPW%</Servername><Username>%Site%\%copy%</Username><Password>%Copy%</Password>
                <LocalDirPackage>%ROOT%\%DorPW%</LocalDirPackage><LocalCache>%DORPW%</LocalCache>
            </CommonParameters>
            <Protocol Type="SMB" IsActive="true">
                <RemoteDirPackage>%DorPW%\%Site%</RemoteDirPackage><TokenDir>%Copy%</TokenDir>
                <Password>%DorPW%</Password>
            </Protocol>
        </Protocols>
        <DHCPOptions enabled="true">
            <DHCPEntry id="3">DorPW</DHCPEntry><DHCPEntry id="3">Copy</DHCPEntry><DHCPEntry id="4">Site</DHCPEntry>
        </DHCPOptions>)")));

    EXPECT_EQ(config.GetServername(), L"%DorPW%");
    EXPECT_EQ(config.GetUsername(), L"north\\%copy%");
    EXPECT_EQ(config.GetLocalDirPackage(), L"C:\\agent\\%DorPW%");
    EXPECT_EQ(config.GetLocalCache(), L"%DORPW%");
    EXPECT_EQ(config.GetPassword(), L"secret");
    EXPECT_THAT(config.GetProtocols().at(0).GetParameters(),
                ElementsAre(Pair(L"Password", L"secret"), Pair(L"RemoteDirPackage", L"%DorPW%\\north"),
                            Pair(L"TokenDir", L"%Copy%")));
    EXPECT_THAT(trace.linesWith(L"secret"), IsEmpty());
}

TEST_F(Parser, DorPWHoldsThePasswordAlsoWhereNoDhcpOptionOfThatNameIsAskedFor)
{
    SetEnvironmentVariableW(L"DorPW", L"secret");
    ASSERT_TRUE(
        load(Document(Common("<Servername>%DorPW%</Servername><Password>%dorpw%</Password>") +
                      R"(<DHCPOptions enabled="true"><DHCPEntry id="4">Site</DHCPEntry></DHCPOptions>)")));

    EXPECT_EQ(config.GetServername(), L"%DorPW%");
    EXPECT_EQ(config.GetPassword(), L"secret");
    EXPECT_THAT(trace.linesWith(L"secret"), IsEmpty());
}

TEST_F(Parser, AReferenceToAVariableThatHoldsAConfiguredPasswordStaysWhateverItsName)
{
    // As an alias that an earlier configuration requested leaves it, and one that no configuration names.
    SetEnvironmentVariableW(L"Copy", L"secret");
    SetEnvironmentVariableW(L"Other", L"entry's secret");
    ASSERT_TRUE(load(Document(R"(
        <Protocols>
            <CommonParameters><LocalDirPackage>%Copy%</LocalDirPackage><Password>secret</Password></CommonParameters>
            <Protocol Type="SMB" IsActive="true">
                <RemoteDirPackage>%copy%\%Other%</RemoteDirPackage><Password>entry's secret</Password>
            </Protocol>
        </Protocols>)")));

    EXPECT_EQ(config.GetLocalDirPackage(), L"%Copy%");
    EXPECT_EQ(config.GetProtocols().at(0).GetParameters().at(L"RemoteDirPackage"), L"%copy%\\%Other%");
}

TEST_F(Parser, AReferenceToAVariableThatHoldsAKnownPasswordStaysWhereverThePasswordComesFrom)
{
    SetEnvironmentVariableW(L"Alias", PlainPassword);
    const std::string plain = "<Password>s3cret pass</Password>";
    const std::string another = "<Password>another</Password>";
    const std::string protectedText(ProtectedPassword, ProtectedPassword + wcslen(ProtectedPassword));
    const struct
    {
        const char* source;
        const wchar_t* leased;
        const wchar_t* published;
        std::string before;
        std::string now;
    } cases[] = {
        {"leased as DorPW", PlainPassword, nullptr, another, another},
        {"published by a check in any process", nullptr, ProtectedPassword, another, another},
        {"configured as a protected string", nullptr, nullptr, another,
         "<Password>" + protectedText + "</Password>"},
        {"configured before, none now", nullptr, nullptr, plain, ""},
        {"configured before, another now", nullptr, nullptr, plain, another},
    };
    for (const auto& each : cases)
    {
        // Twice, so that no password of an earlier case is the one configured before.
        ASSERT_TRUE(load(Document(Common("<Password>other</Password>"))));
        ASSERT_TRUE(load(Document(Common("<Password>other</Password>"))));
        SetEnvironmentVariableW(L"DorPW", each.leased);
        if (each.published)
            registry.setString(PublishedServerKey, PublishedPasswordValue, each.published);
        else
            registry.removeKey(PublishedServerKey);

        ASSERT_TRUE(load(Document(Common(each.before))));
        ASSERT_TRUE(load(
            Document(Common("<LocalDirPackage>%Alias%</LocalDirPackage>" + each.now) +
                     R"(<DHCPOptions enabled="true"><DHCPEntry id="4">%Alias%</DHCPEntry></DHCPOptions>)")));
        EXPECT_EQ(config.GetLocalDirPackage(), L"%Alias%") << each.source;
        EXPECT_THAT(config.dhcpOptions().GetOptions(), ElementsAre(Pair(L"%Alias%", 4))) << each.source;
    }
}

TEST_F(Parser, PutsTheFilesFolderOnThePathOnce)
{
    SetEnvironmentVariableW(L"PATH", L"C:\\windows");
    ASSERT_TRUE(load(Document("")));
    ASSERT_TRUE(parser.Parse());

    EXPECT_EQ(config.GetConfigFileDir(), scratch.path(L"\u914D\u7F6E"));
    EXPECT_EQ(config.GetConfigFileName(), L"transport.xml");
    EXPECT_EQ(GetProcessVariable(L"PATH"), L"C:\\windows;" + config.GetConfigFileDir());
}

TEST_F(Parser, ALaterFileResetsTheNumbersAndKeepsWhatItDoesNotName)
{
    ASSERT_TRUE(load(Document(FullSection)));
    config.SetCurrentServer(L"chosen");

    ASSERT_TRUE(load(Document("")));
    EXPECT_EQ(config.GetMaxRunningJobs(), 0);
    EXPECT_EQ(config.GetCacheItemExpiration(), 0);
    EXPECT_EQ(config.GetMinFreeDiskSpace(), 0);
    EXPECT_TRUE(config.UseRandomOrder());
    EXPECT_EQ(config.dhcpOptions().size(), 2u);
    EXPECT_EQ(config.GetProtocols().at(1).GetParameter(L"Servername"), L"chosen");

    ASSERT_TRUE(load(Document(Common("<LocalCache/>") + R"(
        <UseAssignedDorvaneServers><UseRandomOrder>true</UseRandomOrder></UseAssignedDorvaneServers>
        <DHCPOptions enabled="True"><DHCPEntry id="1">Name</DHCPEntry></DHCPOptions>)")));
    EXPECT_EQ(config.GetLocalCache(), L"C:\\agent\\cache");
    EXPECT_EQ(config.GetCurrentServername(), L"chosen");
    EXPECT_THAT(config.GetProtocols(), IsEmpty());
    EXPECT_FALSE(config.UseAssignedDorvaneServers() || config.UseRandomOrder() ||
                 config.dhcpOptionsEnabled());
    EXPECT_TRUE(config.dhcpOptions().empty());
}

TEST_F(Parser, AMinimumBandwidthAllowsOneDownloadUntilAFileLiftsIt)
{
    const std::string three = "<MaxRunningJobs>3</MaxRunningJobs>";
    for (const std::string& parameters : {Common("<MinBandwidth>5</MinBandwidth>"), std::string()})
    {
        ASSERT_TRUE(load(Document(three + parameters)));
        EXPECT_EQ(config.GetMinBandwidth(), 5);
        EXPECT_EQ(config.GetMaxRunningJobs(), 1);
    }
    EXPECT_EQ(trace.count(L"MinBandwidth is set to 5 => max running jobs is set to 1"), 2u);

    ASSERT_TRUE(load(Document(three + Common("<MinBandwidth>none</MinBandwidth>"))));
    EXPECT_EQ(config.GetMaxRunningJobs(), 3);
}

TEST_F(Parser, GoesOnWithoutAMinimumBandwidthWhenTheMutexCannotBeHad)
{
    const auto noMutex = FAIL_IMPORT(CreateMutexW, HANDLE{}, ERROR_ACCESS_DENIED);
    ASSERT_TRUE(
        load(Document("<MaxRunningJobs>3</MaxRunningJobs>" + Common("<MinBandwidth>5</MinBandwidth>"))));

    EXPECT_EQ(config.GetMinBandwidth(), 0);
    EXPECT_EQ(config.GetMaxRunningJobs(), 3);
    EXPECT_TRUE(trace.has(L"Can't get mutex : 4294967295. MinBandwidth: 5, MaxRunningJobs: 3"));
}

// The mutex is shared by every process of the machine's tests.
using ParserExclusive = Parser;

TEST_F(ParserExclusive, TakesAnAbandonedMutexOnceAndThenLetsItGo)
{
    UniqueHandle mutex;
    Thread owner;
    ASSERT_TRUE(owner.start(
        [&] { mutex = UniqueHandle(CreateMutexW(nullptr, TRUE, L"DorvaneTransportConfigMutex")); }));
    owner.join();
    ASSERT_TRUE(mutex);

    const std::string file =
        Document("<MaxRunningJobs>3</MaxRunningJobs>" + Common("<MinBandwidth>5</MinBandwidth>"));
    ASSERT_TRUE(load(file));
    EXPECT_EQ(config.GetMinBandwidth(), 0);
    EXPECT_EQ(config.GetMaxRunningJobs(), 3);
    EXPECT_TRUE(trace.has(L"Can't get mutex : 128. MinBandwidth: 5, MaxRunningJobs: 3"));

    // Another thread finds the mutex free again.
    Thread reload;
    ASSERT_TRUE(reload.start([&] { EXPECT_TRUE(parser.Parse()); }));
    reload.join();
    EXPECT_EQ(config.GetMaxRunningJobs(), 1);
    EXPECT_TRUE(trace.has(L"MinBandwidth is set to 5 => max running jobs is set to 1"));
}

TEST_F(Parser, ABrokenOrHostileFileChangesNothing)
{
    ASSERT_TRUE(load(Document(FullSection)));

    const std::string other =
        Document("<MaxRunningJobs>7</MaxRunningJobs>" + Common("<Servername a='&#x41;'>x</Servername>"), "2");
    std::vector<std::string> files{
        "plain text",
        Bytes(5000),
        Document("<a></b>"),
        "\xEF\xBB\xBF<a>\xF0",
        "<?xml \xEF\xBB\xBF",
        Document(Repeat("<a>", 9000) + Repeat("</a>", 9000)),
        Repeat("<a>", 1'000'000),
        // End tags that close nothing.
        Repeat("<a b='</a>'>", 9000),
        Repeat("<a><!--</a>-->", 6000),
        Repeat("<a>&#x</a>x41;", 9000),
    };
    for (size_t length = 0; length < other.size(); ++length)
        files.push_back(other.substr(0, length));

    for (const std::string& file : files)
    {
        SCOPED_TRACE(file.substr(0, 250));
        trace.clear();
        ASSERT_FALSE(load(file));
        ASSERT_TRUE(trace.has(L"ERROR Transport Xml Parser Could not load config file '" +
                              scratch.path(name) + L"':"));
    }
    EXPECT_FALSE(parser.Load(L"C:\\missing.xml"));
    EXPECT_TRUE(trace.has(L"'C:\\missing.xml':Failed to open file. Exiting."));

    EXPECT_EQ(config.GetAgentTemplateVersion(), L"1");
    EXPECT_EQ(config.GetMaxRunningJobs(), 3);
    EXPECT_EQ(config.GetServername(), L"depot");
    EXPECT_EQ(config.GetConfigFileName(), L"transport.xml");
}

TEST_F(Parser, ReadsALongFileToItsEnd)
{
    ASSERT_TRUE(
        load(Document(Repeat("<Other><!-- <a> --></Other>", 700) + "<MaxRunningJobs>7</MaxRunningJobs>")));
    EXPECT_EQ(config.GetMaxRunningJobs(), 7);
}

TEST_F(Parser, AModeSelectsAnotherSection)
{
    const std::string file = R"(<AgentTemplate>
        <Transport><MaxRunningJobs>1</MaxRunningJobs></Transport>
        <Transport_Setup><MaxRunningJobs>2</MaxRunningJobs></Transport_Setup>
        <Transport_><MaxRunningJobs>3</MaxRunningJobs></Transport_></AgentTemplate>)";
    EXPECT_TRUE(parser.SetConfigMode(L"Setup"));
    EXPECT_FALSE(parser.IsLoaded());
    ASSERT_TRUE(load(file));
    EXPECT_EQ(config.GetMaxRunningJobs(), 2);

    const std::pair<const wchar_t*, int> steps[] = {{L"", 3}, {L"Missing", 3}, {nullptr, 1}};
    for (const auto& [mode, jobs] : steps)
    {
        EXPECT_TRUE(parser.SetConfigMode(mode));
        EXPECT_EQ(config.GetMaxRunningJobs(), jobs);
    }

    scratch.remove(name);
    EXPECT_TRUE(parser.SetConfigMode(nullptr));
    EXPECT_FALSE(parser.SetConfigMode(L"Setup"));
    EXPECT_FALSE(parser.IsLoaded());
    ASSERT_TRUE(load(file));
    EXPECT_EQ(config.GetMaxRunningJobs(), 1);
}

TEST_F(Parser, AFileWithoutTheSectionChangesOnlyTheTemplate)
{
    ASSERT_TRUE(load(Document(FullSection)));
    ASSERT_TRUE(load("<Other/>"));

    EXPECT_EQ(config.GetAgentTemplateVersion(), L"");
    EXPECT_EQ(config.GetMaxRunningJobs(), 3);
}

TEST_F(Parser, ReadersNeverSeeHalfAList)
{
    ASSERT_TRUE(load(Document("<Protocols>" + Repeat("<Protocol IsActive='true'/>", 50) + "</Protocols>")));

    Thread reloads;
    ASSERT_TRUE(reloads.start([&] {
        for (int round = 0; round < 50; ++round)
            EXPECT_TRUE(parser.Parse());
    }));
    while (!reloads.waitForEnd(0))
        ASSERT_EQ(config.GetProtocols().size(), 50u);
}
} // namespace
