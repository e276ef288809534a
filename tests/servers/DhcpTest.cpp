#include "Dhcp.h"

#include "DhcpService.h"
#include "foundation/config/PasswordVariables.h"
#include "foundation/config/TransportConfig.h"
#include "support/UnitTest.h"

namespace
{
using namespace std::string_literals;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr auto Key = L"Software\\halvoran\\DHCPOptions";

class DhcpTest : public UnitTest
{
protected:
    DhcpTest() { useTemplate(L"1.0"); }
    ~DhcpTest() override { EXPECT_THAT(trace.linesWith(L"hush"), IsEmpty()); }

    static void useTemplate(const wchar_t* version)
    {
        TransportConfig::Instance().Update([&](TransportSettings& settings) {
            settings.agentTemplateName = L"Site's";
            settings.agentTemplateVersion = version;
        });
    }

    void read(const DHCPOptionsConfig::Options& options)
    {
        TransportConfig::Instance().Update([&](TransportSettings& settings) {
            settings.dhcpOptions.Clear();
            for (const auto& [name, id] : options)
                settings.dhcpOptions.AppendOption(name, id);
        });
        trace.clear();
        CDhcp::ReadOptionsFromNetwork();
    }

    void publish(const DHCPOptionsConfig::Options& options)
    {
        read(options);
        CDhcp::SetDhcpVariables();
    }

    static std::optional<std::wstring> option(const wchar_t* name)
    {
        std::wstring value;
        return CDhcp::GetOptionValue(name, value) ? std::optional(value) : std::nullopt;
    }

    static CDhcp::Names recorded()
    {
        CDhcp::Names names;
        CDhcp::ReadOptionsFromRegistry(names);
        return names;
    }

    auto variable(const wchar_t* name) const { return registry.getString(MachineEnvironmentKey, name); }

    DhcpService service;
};

TEST_F(DhcpTest, AsksTheAdaptersUntilOneHasAnyOption)
{
    service.adapters = {
        {{{1, "refused"}}, ERROR_ACCESS_DENIED}, {}, {{{1, "x"}}, ERROR_ALREADY_EXISTS}, {{{2, "too late"}}}};

    read({{L"Site", 1}, {L"Floor", 2}});

    EXPECT_EQ(service.askedAdapters, L"012");
    EXPECT_EQ(option(L"SITE"), L"x");
    EXPECT_EQ(option(L"Floor"), L"");
    EXPECT_EQ(option(L"Other"), std::nullopt);
    EXPECT_TRUE(trace.hasInOrder({L"INFO Dhcp  environment variables from xml read",
                                  L"INFO Dhcp Scanning Adapter: Card 0...",
                                  L"INFO Dhcp Option \"Floor\" with ID 2 will be requested",
                                  L"ERROR Dhcp Error at DhcpRequestParams! Access",
                                  L"INFO Dhcp Received 1 byte from DHCP server: \"x\"  for option 1",
                                  L"[SAC]  Get for DHCP option 'SITE' value 'x' successfully",
                                  L"[SAC]  Get no value for DHCP option 'Other' !"}));

    read({});
    EXPECT_EQ(option(L"Site"), std::nullopt);
    EXPECT_TRUE(trace.has(L"INFO Dhcp No DHCP variables found in config file"));
}

TEST_F(DhcpTest, WithoutAnAdapterListEveryOptionIsEmpty)
{
    read({{L"Site", 1}});
    EXPECT_TRUE(trace.has(L"ERROR Dhcp Error: could not get adapter size information!"));
    EXPECT_EQ(option(L"Site"), L"");

    service.adapters = {{{{1, "x"}}}};
    service.listError = ERROR_ACCESS_DENIED;
    read({{L"Site", 1}});
    EXPECT_TRUE(trace.has(L"ERROR Dhcp Error: could not get adapter information! Access"));
    EXPECT_EQ(option(L"Site"), L"");
}

TEST_F(DhcpTest, RefusesValuesThatAreTooLong)
{
    const std::pair<std::string, std::wstring> cases[] = {
        {std::string(255, 'v'), std::wstring(255, L'v')},
        {"closed\0rest"s, L"closed"},
        {"\xE4", L"\xE4"},
        {std::string(256, 'v'), L""},
        {"v" + std::string(1023, '\0'), L""},
    };
    for (const auto& [sent, taken] : cases)
    {
        service.adapters = {{{{1, sent}}}, {{{1, "second adapter"}}}};
        read({{L"Site", 1}});

        EXPECT_EQ(option(L"Site"), taken);
        EXPECT_EQ(trace.count(L"ERROR Dhcp DHCP Parameter too large for buffer.\r\nValue: v"), taken.empty());
    }
}

TEST_F(DhcpTest, NoLineShowsThePasswordUnderAnyOfItsNames)
{
    for (const std::string& password : {"hush" + std::string(300, '!'), "hush"s})
    {
        service.adapters = {{{{3, password}}}};
        publish({{L"dorpw", 3}, {L"Alias", 3}});
        option(L"DorPW");
        option(L"Alias");
        EXPECT_THAT(trace.linesWith(L"hush"), IsEmpty());
    }

    EXPECT_EQ(variable(L"dorpw"), L"hush");
    EXPECT_TRUE(trace.hasInOrder({L"INFO Dhcp Received 4 bytes  for option 3",
                                  L"Trying to set DHCP variable \"dorpw\" to its value",
                                  L"Get for DHCP option 'DorPW' successfully"}));
}

TEST_F(DhcpTest, NoLineShowsAValueThatIsAPasswordTheLibraryKnows)
{
    // Configured under another id, as the configuration's own password, or as the published one.
    TransportConfig::Instance().Update([](TransportSettings& settings) { settings.password = L"hush"; });
    registry.setString(PublishedServerKey, PublishedPasswordValue, L"hush too");
    service.adapters = {{{{4, "hush"}, {5, "hush too"}, {6, "north"}}}};
    publish({{L"Copy", 4}, {L"Other", 5}, {L"Site", 6}});
    option(L"Copy");

    EXPECT_EQ(variable(L"Copy"), L"hush");
    EXPECT_EQ(variable(L"Other"), L"hush too");
    EXPECT_TRUE(trace.hasInOrder({L"INFO Dhcp Received 4 bytes  for option 4",
                                  L"INFO Dhcp Received 8 bytes  for option 5",
                                  L"INFO Dhcp Received 5 bytes from DHCP server: \"north\"  for option 6",
                                  L"Trying to set DHCP variable \"Copy\" to its value",
                                  L"Trying to set DHCP variable \"Other\" to its value",
                                  L"Trying to set DHCP variable \"Site\" to value \"north\"",
                                  L"Get for DHCP option 'Copy' successfully"}));
}

TEST_F(DhcpTest, SendsTheClassIdAndNeverLosesIt)
{
    service.adapters = {{{{1, "x"}}}};
    registry.key(Key);
    read({{L"Site", 1}});
    EXPECT_EQ(service.classId, std::nullopt);
    EXPECT_TRUE(trace.has(L"ERROR Dhcp Entry ClassID not found in registry "));

    registry.setString(Key, L"ClassID", std::wstring(140, L'c'));
    publish({{L"Site", 1}});
    EXPECT_THAT(recorded(), ElementsAre(L"Site"));
    EXPECT_TRUE(CDhcp::UnsetAllDhcpVariables());
    EXPECT_THAT(recorded(), IsEmpty());

    read({{L"Site", 1}});
    EXPECT_EQ(service.classId, std::string(140, 'c'));
}

TEST_F(DhcpTest, TheVariablesAndTheirRecordFollowTheConfiguredOptions)
{
    service.adapters = {{{{1, "depot"}, {2, "north"}}}};
    publish({{L"DorvaneServer", 1}, {L"Site", 2}, {L"floor", 3}});
    EXPECT_EQ(variable(L"DorvaneServer"), std::nullopt);
    EXPECT_EQ(variable(L"Site"), L"north");
    EXPECT_EQ(variable(L"floor"), L"");
    EXPECT_THAT(recorded(), ElementsAre(L"floor", L"Site"));
    EXPECT_EQ(trace.count(L"NotifySettingChange called"), 1u);

    publish({{L"SITE", 2}, {L"Room", 3}});
    EXPECT_EQ(variable(L"floor"), std::nullopt);
    EXPECT_EQ(variable(L"SITE"), L"north");
    EXPECT_THAT(recorded(), ElementsAre(L"Room", L"SITE"));

    publish({{L"SITE", 2}, {L"Room", 3}, {L"Wing", 4}});
    EXPECT_THAT(recorded(), ElementsAre(L"Room", L"SITE", L"Wing"));

    publish({{L"DorvaneServer", 1}});
    EXPECT_EQ(variable(L"Site"), std::nullopt);
    EXPECT_THAT(recorded(), IsEmpty());
    EXPECT_TRUE(registry.getString(Key, L"Template"));
    EXPECT_EQ(trace.count(L"NotifySettingChange called"), 1u);
}

TEST_F(DhcpTest, AServerOptionThatIsNoLongerConfiguredLeavesThePublishedServer)
{
    service.adapters = {{{{1, "depot"}, {2, "north"}}}};
    publish({{L"dorvaneserver", 1}, {L"Site", 2}});
    EXPECT_THAT(recorded(), ElementsAre(L"dorvaneserver", L"Site"));

    publish({{L"Site", 2}});

    EXPECT_EQ(variable(L"DorvaneServer"), L"depot");
    EXPECT_THAT(recorded(), ElementsAre(L"Site"));
}

TEST_F(DhcpTest, TheTemplateIsWrittenAgainOnlyWhenItIsAnotherOrUnreadable)
{
    const std::wstring old = L"Options get from template 'Site's' (version 1.0)  saved to registry at ";
    service.adapters = {{{{1, "x"}}}};
    publish({{L"Site", 1}});
    const std::wstring written = registry.getString(Key, L"Template").value();
    EXPECT_THAT(written, testing::StartsWith(old));
    EXPECT_EQ(written.size(), old.size() + 25);

    registry.setString(Key, L"Template", old);
    publish({{L"Site", 1}});
    EXPECT_EQ(registry.getString(Key, L"Template"), old);

    useTemplate(L"2.0");
    publish({{L"Site", 1}});
    EXPECT_TRUE(trace.has(L"[SAC]  New / changed template 'Site's' (version 2.0)"));

    for (const std::wstring& text : {L"'Site's' (2.0)"s, L"' (version 2.0)"s, old + std::wstring(200, L'x')})
    {
        registry.setString(Key, L"Template", text);
        publish({{L"Site", 1}});
        EXPECT_TRUE(trace.has(L"[SAC] Error Could not read template from registry"));
        EXPECT_THAT(registry.getString(Key, L"Template").value(),
                    testing::HasSubstr(L"'Site's' (version 2.0)"));
    }
    EXPECT_THAT(recorded(), ElementsAre(L"Site"));
}

TEST_F(DhcpTest, TheRecordIsAMultiStringThatIsReadAsFarAsItGoes)
{
    const UniqueKey key = registry.key(Key);
    const std::pair<CDhcp::Names, std::wstring> written[] = {{{L"a", L"bc"}, L"a\0bc\0\0"s}, {{}, L"\0"s}};
    for (const auto& [names, data] : written)
    {
        ASSERT_TRUE(CDhcp::WriteOptionsToRegistry(names));
        wchar_t stored[20];
        DWORD type = 0;
        DWORD size = sizeof stored;
        RegQueryValueExW(key.get(), L"Options", nullptr, &type, reinterpret_cast<BYTE*>(stored), &size);
        EXPECT_EQ(type, DWORD{REG_MULTI_SZ});
        EXPECT_EQ(std::wstring(stored, size / 2), data);
    }

    const std::pair<std::wstring, CDhcp::Names> read[] = {
        {L"", {L"own"}}, {L"a\0bc"s, {L"own", L"a", L"bc"}}, {L"a\0\0bc\0\0"s, {L"own", L"a"}}};
    for (const auto& [data, expected] : read)
    {
        RegSetValueExW(key.get(), L"Options", 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()),
                       DWORD(data.size() * 2));
        CDhcp::Names names{L"own"};
        EXPECT_TRUE(CDhcp::ReadOptionsFromRegistry(names));
        EXPECT_EQ(names, expected);
    }
}

TEST_F(DhcpTest, AMissingRecordIsNoErrorButARefusedOneIs)
{
    CDhcp::Names names;
    EXPECT_FALSE(CDhcp::ReadOptionsFromRegistry(names));
    EXPECT_FALSE(CDhcp::UnsetAllDhcpVariables());
    EXPECT_TRUE(CDhcp::DeleteOptionsInRegistry());
    EXPECT_THAT(trace.linesWith(L"Error"), IsEmpty());

    const auto deny = [](auto...) { return ERROR_ACCESS_DENIED; };
    const auto write = REPLACE_IMPORT(RegSetValueExW, deny);
    EXPECT_FALSE(CDhcp::WriteOptionsToRegistry({L"a"}));
    const auto create = REPLACE_IMPORT(RegCreateKeyExW, deny);
    EXPECT_FALSE(CDhcp::WriteOptionsToRegistry({L"a"}));
    const auto open = REPLACE_IMPORT(RegOpenKeyExW, deny);
    EXPECT_FALSE(CDhcp::ReadOptionsFromRegistry(names));
    const auto remove = REPLACE_IMPORT(RegDeleteKeyW, deny);
    EXPECT_FALSE(CDhcp::DeleteOptionsInRegistry());

    EXPECT_THAT(trace.linesWith(L"Error"),
                ElementsAre(L"[SAC] Error Could not set the options values to key Options",
                            L"[SAC] Error Could not create the registry key '"s + Key + L"'",
                            L"[SAC] Error Could not open key '"s + Key + L". Error: 5",
                            L"[SAC] Error Could not delete the registry key "s + Key + L". Error number: 5"));
}
} // namespace
