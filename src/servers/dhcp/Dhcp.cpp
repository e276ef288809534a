#include "Dhcp.h"

#include "foundation/CheckLog.h"
#include "foundation/config/DepotPasswords.h"
#include "foundation/config/PasswordVariables.h"
#include "foundation/config/TransportConfig.h"
#include "foundation/system/SystemEnvironment.h"
#include "foundation/text/Text.h"
#include "servers/ServerOption.h"
#include "servers/dhcp/DhcpOptionReader.h"
#include "servers/dhcp/DhcpRecord.h"

#include <algorithm>

namespace
{
constexpr Tracer Log{L"Dhcp"};

struct CachedOption
{
    std::wstring value;
    bool secret = false; ///< No trace line shows its value.
};

struct OptionCache
{
    CriticalSection lock;
    std::map<std::wstring, CachedOption, LessIgnoringAsciiCase> options;
};

OptionCache& Cache()
{
    static OptionCache cache;
    return cache;
}

std::optional<CachedOption> FindOption(const std::wstring& name)
{
    OptionCache& cache = Cache();
    const ScopedCriticalSection lock(cache.lock);
    const auto found = cache.options.find(name);
    return found == cache.options.end() ? std::nullopt : std::optional(found->second);
}

/// The check publishes this variable itself. An option may be configured under its name in another letter
/// case, which names the same variable, and unsetting that would take the published server away.
bool IsPublishedServer(const std::wstring& name)
{
    return EqualsIgnoreCase(name, ServerOption::Server);
}

bool SetVariable(const std::wstring& name, const CachedOption& option)
{
    const wchar_t* hidden = option.value.empty() ? L"an empty string" : L"its value";
    CheckLog.info(L"Trying to set DHCP variable \"", name, L"\" to ",
                  option.secret ? hidden : Concat(L"value \"", option.value, L'"'));
    return SystemEnvironment::SetVariable(name, option.value, SystemEnvironment::Broadcast::No);
}

struct RecordChanges
{
    bool deprecatedFound = false;
    bool newFound = false;
    bool anyUnset = false;
};

RecordChanges UnsetDeprecatedVariables(const CDhcp::Names& current)
{
    CheckLog.info(L"Looking for deprecated dhcp variables to unset");
    CDhcp::Names recorded;
    if (CDhcp::ReadOptionsFromRegistry(recorded) && recorded.empty())
        CheckLog.info(L"No DHCP variables found in registry");

    RecordChanges changes;
    for (const std::wstring& name : recorded)
    {
        // In another letter case it is still the variable that has just been set.
        if (std::ranges::any_of(current, [&](const auto& set) { return EqualsIgnoreCase(set, name); }))
            continue;

        changes.deprecatedFound = true;
        if (IsPublishedServer(name))
            continue;

        CheckLog.info(L"Trying to unset deprecated DHCP variable '", name, L'\'');
        changes.anyUnset |= SystemEnvironment::UnsetVariable(name);
    }

    changes.newFound = current.size() > recorded.size();
    if (!changes.deprecatedFound)
        CheckLog.info(L"No deprecated DHCP variables found");
    if (changes.newFound)
        CheckLog.info(L"New DHCP variables found");
    return changes;
}

/// True when a variable that is no longer current was unset.
bool SaveVariableNames(const CDhcp::Names& names)
{
    const RecordChanges changes = UnsetDeprecatedVariables(names);
    const bool namesChanged = changes.deprecatedFound || changes.newFound;
    if (namesChanged)
        ClearDhcpRecord();
    if (namesChanged && !names.empty())
        CDhcp::WriteOptionsToRegistry(names);
    if (namesChanged || IsTemplateChanged())
        WriteTemplateToRegistry();
    return changes.anyUnset;
}

bool UnsetRecordedVariables()
{
    CDhcp::Names recorded;
    if (!CDhcp::ReadOptionsFromRegistry(recorded))
    {
        CheckLog.info(L"No dhcp variables found in registry");
        return false;
    }

    bool anyUnset = false;
    for (const std::wstring& name : recorded)
    {
        if (IsPublishedServer(name))
            continue;

        CheckLog.info(L"Trying to unset DHCP variable '", name, L'\'');
        anyUnset |= SystemEnvironment::UnsetVariable(name);
    }
    if (anyUnset)
    {
        CheckLog.info(L"Unset dhcp option notify");
        SystemEnvironment::NotifySettingChange();
    }
    return true;
}
} // namespace

void CDhcp::ReadOptionsFromNetwork()
{
    const DHCPOptionsConfig requested = TransportConfig::Instance().dhcpOptions();
    Log.info(requested.empty() ? L"No DHCP variables found in config file"
                               : L" environment variables from xml read");
    ReceivedOptions received = requested.empty() ? ReceivedOptions() : RequestDhcpOptions(requested);

    // A value may be the depot password also under an id that is not the password's.
    const DepotPasswords known = DepotPasswords::Current();
    OptionCache& cache = Cache();
    const ScopedCriticalSection lock(cache.lock);
    cache.options.clear();
    for (const auto& [name, id] : requested)
        cache.options[name] = {received[id],
                               IsPasswordOption(requested, id) || known.isPassword(received[id])};
}

bool CDhcp::GetOptionValue(const std::wstring& name, std::wstring& value)
{
    const std::optional<CachedOption> option = FindOption(name);
    if (!option)
    {
        CheckLog.info(L"Get no value for DHCP option '", name, L"' !");
        return false;
    }

    CheckLog.info(L"Get for DHCP option '", name, option->secret ? L"" : L"' value '" + option->value,
                  L"' successfully");
    value = option->value;
    return true;
}

void CDhcp::RemoveOption(const std::wstring& name)
{
    OptionCache& cache = Cache();
    const ScopedCriticalSection lock(cache.lock);
    cache.options.erase(name);
}

void CDhcp::SetDhcpVariables()
{
    CheckLog.info(L"Setting DHCP variables");
    bool changed = false;
    {
        OptionCache& cache = Cache();
        const ScopedCriticalSection lock(cache.lock);
        Names set;
        for (const auto& [name, option] : cache.options)
        {
            // The check publishes the server itself.
            if (name != ServerOption::Server && SetVariable(name, option))
                set.push_back(name);
        }
        changed = SaveVariableNames(set) || !set.empty();
    }

    // The broadcast can take seconds, so the lock is given up first.
    if (changed)
        SystemEnvironment::NotifySettingChange();
}

bool CDhcp::UnsetAllDhcpVariables()
{
    CheckLog.info(L"Unset all dhcp variables");
    bool unset = false;
    try
    {
        unset = UnsetRecordedVariables();
        ClearDhcpRecord();
    }
    catch (...)
    {
        CheckLog.error(L"Error Unsetting all dhcp options");
    }
    return unset;
}
