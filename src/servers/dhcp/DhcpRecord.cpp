#include "servers/dhcp/DhcpRecord.h"

#include "Dhcp.h"
#include "foundation/CheckLog.h"
#include "foundation/config/TransportConfig.h"
#include "foundation/system/RegistryKey.h"
#include "foundation/time/UnixTime.h"

#include <ranges>

namespace
{
constexpr auto OptionsValue = L"Options";
constexpr auto TemplateValue = L"Template";
constexpr DWORD MaxTemplateBytes = 512;
constexpr std::wstring_view VersionMark = L"(version ";

struct AgentTemplate
{
    std::wstring name;
    std::wstring version;

    bool operator==(const AgentTemplate&) const = default;
};

AgentTemplate CurrentTemplate()
{
    const TransportConfig& config = TransportConfig::Instance();
    return {config.GetAgentTemplateName(), config.GetAgentTemplateVersion()};
}

RegistryKey CreateKey()
{
    RegistryKey key = RegistryKey::create(DhcpKeyPath);
    if (!key)
        CheckLog.error(L"Could not create the registry key '", DhcpKeyPath, L'\'');
    return key;
}

/// Writes exactly these characters, with no NUL added.
bool WriteValue(const RegistryKey& key, const wchar_t* name, DWORD type, std::wstring_view data)
{
    return RegSetValueExW(key.get(), name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

/// All characters of a value, NULs included. Every failure but a missing key is traced.
std::optional<std::wstring> ReadValue(const wchar_t* name, DWORD maxBytes = MAXDWORD)
{
    const RegistryKey key = RegistryKey::open(DhcpKeyPath);
    if (!key)
    {
        if (key.error() != ERROR_FILE_NOT_FOUND)
            CheckLog.error(L"Could not open key '", DhcpKeyPath, L". Error: ", key.error());
        return std::nullopt;
    }

    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key.get(), name, nullptr, nullptr, nullptr, &size);
    size = std::min(size, maxBytes);
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (status == ERROR_SUCCESS)
        status =
            RegQueryValueExW(key.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
    if (status != ERROR_SUCCESS)
    {
        CheckLog.error(L"Could not query the value '", name, L"'. Error: ", status);
        return std::nullopt;
    }

    data.resize(size / sizeof(wchar_t));
    return data;
}

/// What stands between `skip` characters after the first `open` and the last `close`.
std::optional<std::wstring> Between(const std::wstring& text, wchar_t open, size_t skip, wchar_t close)
{
    const size_t first = text.find(open);
    const size_t last = text.rfind(close);
    if (first == std::wstring::npos || last == std::wstring::npos || last < first + skip)
        return std::nullopt;
    return text.substr(first + skip, last - first - skip);
}

std::optional<AgentTemplate> ReadTemplateFromRegistry()
{
    std::wstring text = ReadValue(TemplateValue, MaxTemplateBytes).value_or(L"");
    text = text.substr(0, text.find(L'\0'));

    const std::optional<std::wstring> name = Between(text, L'\'', 1, L'\'');
    const std::optional<std::wstring> version = Between(text, L'(', VersionMark.size(), L')');
    return name && version ? std::optional(AgentTemplate{*name, *version}) : std::nullopt;
}
} // namespace

bool CDhcp::WriteOptionsToRegistry(const Names& names)
{
    const RegistryKey key = CreateKey();
    if (!key)
        return false;

    std::wstring data;
    for (const std::wstring& name : names)
        data += name + L'\0';
    return WriteValue(key, OptionsValue, REG_MULTI_SZ, data + L'\0') ||
           CheckLog.fail(L"Could not set the options values to key ", OptionsValue);
}

bool CDhcp::ReadOptionsFromRegistry(Names& names)
{
    const std::optional<std::wstring> data = ReadValue(OptionsValue);
    if (!data)
        return false;

    for (const auto name : std::views::split(*data, L'\0'))
    {
        if (name.empty())
            break;
        CheckLog.info(L"Found option ", names.emplace_back(name.begin(), name.end()));
    }
    return true;
}

bool CDhcp::DeleteOptionsInRegistry()
{
    const LSTATUS status = RegistryKey::remove(DhcpKeyPath);
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status != ERROR_SUCCESS)
        return CheckLog.fail(L"Could not delete the registry key ", DhcpKeyPath, L". Error number: ", status);

    CheckLog.info(L"Registry key '", DhcpKeyPath, L"' deleted");
    return true;
}

bool CDhcp::OptionsKeyExists()
{
    // The key outlives a cleared record when it holds a class id, so the values tell whether there is one.
    const RegistryKey key = RegistryKey::open(DhcpKeyPath);
    return key.getString(OptionsValue) || key.getString(TemplateValue);
}

void ClearDhcpRecord()
{
    // Nothing would bring the class id back, and without it later requests get another class's options.
    if (!RegistryKey::open(DhcpKeyPath).getString(DhcpClassIdValue))
    {
        CDhcp::DeleteOptionsInRegistry();
        return;
    }

    const RegistryKey key = CreateKey();
    key.deleteValue(OptionsValue);
    key.deleteValue(TemplateValue);
}

void WriteTemplateToRegistry()
{
    const auto [name, version] = CurrentTemplate();
    const std::wstring text = Concat(L"Options get from template '", name, L"' ", VersionMark, version,
                                     L")  saved to registry at ", UnixTimeText(UnixNow()));
    if (const RegistryKey key = CreateKey(); key && !WriteValue(key, TemplateValue, REG_SZ, text))
        CheckLog.error(L"Could not set the template value to key ", OptionsValue);
}

bool IsTemplateChanged()
{
    const std::optional<AgentTemplate> recorded = ReadTemplateFromRegistry();
    if (!recorded)
    {
        CheckLog.error(L"Could not read template from registry");
        return true;
    }

    const AgentTemplate current = CurrentTemplate();
    if (current.name.empty() || current.version.empty())
        return true;
    if (current == *recorded)
        return false;

    CheckLog.info(L"New / changed template '", current.name, L"' ", VersionMark, current.version, L')');
    return true;
}
