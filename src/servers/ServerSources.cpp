#include "servers/ServerSources.h"

#include "ConnectionTester.h"
#include "Dhcp.h"
#include "foundation/CheckLog.h"
#include "foundation/config/TransportConfig.h"
#include "servers/CurrentServer.h"
#include "servers/ServerOption.h"

namespace
{
using Level = ConnectionTester::tOptionLevel;

struct Account
{
    Level level;
    std::wstring user;
    std::wstring password;
};

/// How the trace marks what comes from a level.
const wchar_t* PrefixOf(Level level)
{
    if (level == Level::Dhcp)
        return L"DHCP-";
    return level == Level::Environment ? L"ENV-" : L"Fallback-";
}

const wchar_t* NameOf(Level level)
{
    if (level == Level::Dhcp)
        return L"DHCP options";
    return level == Level::Environment ? L"environment" : L"config file";
}

std::wstring OptionAt(Level level, const wchar_t* name)
{
    std::wstring value;
    ConnectionTester::getOption(level, name, value);
    return value;
}

Account AccountAt(Level level)
{
    return {level, OptionAt(level, ServerOption::User), OptionAt(level, ServerOption::Password)};
}

/// The level's own account, or the configured one when a part of it is missing.
Account CompleteAccountFor(Level level)
{
    Account account = AccountAt(level);
    if (!account.user.empty() && !account.password.empty())
        return account;

    CheckLog.error(L"Get value for DorvaneServer, but no value for user and / or password !");
    return AccountAt(Level::Configuration);
}

bool PublishIfAvailable(Level level, const std::wstring& server, const Account& account)
{
    CheckLog.info(PrefixOf(level), L"DorvaneServer: ", server, L", ", PrefixOf(account.level), L"User: ",
                  account.user, L", ", PrefixOf(account.level), L"Password: ",
                  PasswordState(account.password));
    if (ConnectionTester::isServerAvailable(server, account.user, account.password, false) !=
        DorAgentComError::Available)
    {
        CheckLog.info(L"DorvaneServer from ", NameOf(level), L": ", server, L" is not available");
        return false;
    }

    setServer(server, account.user, account.password);
    return true;
}
} // namespace

bool checkDhcpOptions()
{
    if (!TransportConfig::Instance().dhcpOptionsEnabled())
        return false;

    CheckLog.info(L"Reading DHCP options from network stack");
    CDhcp::ReadOptionsFromNetwork();
    const std::wstring server = OptionAt(Level::Dhcp, ServerOption::Server);
    if (server.empty())
    {
        CheckLog.info(L"No configuration settings in DHCP options found");
        return false;
    }

    const Account account = CompleteAccountFor(Level::Dhcp);
    if (!PublishIfAvailable(Level::Dhcp, server, account))
        return false;

    // Half an account is of no use to the programs that read the variables. The leased password goes under
    // every name that it is requested as: no reference in this process or a later one may bring it out.
    if (account.level != Level::Dhcp)
    {
        CDhcp::RemoveOption(ServerOption::User);
        const DHCPOptionsConfig requested = TransportConfig::Instance().dhcpOptions();
        for (const auto& option : requested)
        {
            if (HoldsPassword(requested, option.first))
                CDhcp::RemoveOption(option.first);
        }
    }
    CDhcp::SetDhcpVariables();
    return true;
}

bool checkAssignedServers()
{
    return TransportConfig::Instance().UseAssignedDorvaneServers() &&
           GetAssignedServers().CheckServerAvailabity(ConnectionTester::isServerAvailable, setServer);
}

bool checkEnvironment()
{
    CheckLog.info(L"Loading configuration from environment variables");
    const std::wstring server = OptionAt(Level::Environment, ServerOption::Server);
    if (server.empty())
    {
        CheckLog.info(L"No Dorvane Server in environment set");
        return false;
    }
    return PublishIfAvailable(Level::Environment, server, CompleteAccountFor(Level::Environment));
}

bool checkAgentTemplate()
{
    const TransportConfig& config = TransportConfig::Instance();
    CheckLog.info(L"Loading configuration from agent template");
    const std::wstring folder = config.GetConfigFileDir();
    CheckLog.info(L"Found agent template with configuration in ", folder, folder.empty() ? L"" : L"\\",
                  config.GetConfigFileName());
    return PublishIfAvailable(Level::Configuration, OptionAt(Level::Configuration, ServerOption::Server),
                              AccountAt(Level::Configuration));
}

AssignedDorvaneServers& GetAssignedServers()
{
    static AssignedDorvaneServers servers;
    return servers;
}
