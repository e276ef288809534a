#include "servers/CheckSettings.h"

#include "foundation/CheckLog.h"
#include "foundation/config/TransportConfig.h"
#include "foundation/system/RegistryKey.h"
#include "foundation/text/Text.h"

namespace
{
const wchar_t* OnOrOff(bool setting)
{
    return setting ? L"<on>" : L"<off>";
}

bool isOsInstallMode()
{
    constexpr auto KeyPath = L"Software\\halvoran\\Agent";
    constexpr auto ValueName = L"OsInstallMode";

    const RegistryKey key = RegistryKey::open(KeyPath);
    if (!key)
        return CheckLog.fail(L"Could not open key '", KeyPath, L"'. Error: ", key.error());

    DWORD mode = 0;
    DWORD size = sizeof mode;
    const LSTATUS status =
        RegQueryValueExW(key.get(), ValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&mode), &size);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return CheckLog.fail(L"Could not query the value '", ValueName, L"'. Error: ", status);
    return mode == 1;
}
} // namespace

std::wstring getActiveProtocol()
{
    const std::vector<ProtoConfig> entries = TransportConfig::Instance().GetProtocols();
    if (entries.empty())
        CheckLog.error(L"No protocols defined in the config file");

    for (const ProtoConfig& entry : entries)
    {
        if (entry.IsActive() && entry.GetType() == L"SMB")
            return L"SMB";
        if (entry.IsActive() && entry.GetType() == L"WSHTTP")
            return EqualsIgnoreCase(entry.GetParameter(L"Secure").substr(0, 4), L"true") ? L"HTTPS" : L"HTTP";
    }
    return {};
}

void logConfiguration()
{
    const TransportConfig& config = TransportConfig::Instance();
    CheckLog.info(L"START Configuration for checking server availability");
    CheckLog.info(L"Using Agent Template '", config.GetAgentTemplateName(), L"' (Version ",
                  config.GetAgentTemplateVersion(), L')');
    CheckLog.info(L"Use DHCP options ", OnOrOff(config.dhcpOptionsEnabled()));

    const bool assigned = config.UseAssignedDorvaneServers();
    const std::wstring order =
        Concat(L"; Use random order ", OnOrOff(config.UseRandomOrder()), L"; Exclude Dorvane Master Server ",
               OnOrOff(config.ExcludeMasterServer()));
    CheckLog.info(L"Use assigned DorvaneServers ", OnOrOff(assigned), assigned ? order : L"");

    const std::wstring user = config.GetUsername();
    CheckLog.info(L"Fallback Server: ", config.GetServername(),
                  user.empty() ? L", without account" : L", account: ", user);

    if (const std::wstring protocol = getActiveProtocol(); protocol.empty())
        CheckLog.info(L", no protocol found");
    else
        CheckLog.info(L"Active protocol: ", protocol, isOsInstallMode() ? L" (OS install mode)" : L"");
    CheckLog.info(L"END Configuration for checking server availability");
}
