#include "foundation/config/TransportXmlParser.h"

#include "foundation/Tracer.h"
#include "foundation/config/DepotPasswords.h"
#include "foundation/config/XmlFile.h"
#include "foundation/system/Machine.h"
#include "foundation/text/Text.h"

#include <tinyxml.h>

#include <algorithm>
#include <utility>

namespace
{
constexpr Tracer Log{L"Transport Xml Parser"};

constexpr auto DefaultSection = "Transport";

constexpr std::pair<std::string_view, std::wstring TransportSettings::*> TextParameters[] = {
    {"Servername", &TransportSettings::servername},
    {"Username", &TransportSettings::username},
    {"Password", &TransportSettings::password},
    {"LocalDirPackage", &TransportSettings::localDirPackage},
    {"LocalDirDDS", &TransportSettings::localDirDDS},
    {"LocalDirUserDDC", &TransportSettings::localDirUserDDC},
    {"LocalDirMachineDDC", &TransportSettings::localDirMachineDDC},
    {"LocalDirUserValues", &TransportSettings::localDirUserValues},
    {"LocalDirMachineValues", &TransportSettings::localDirMachineValues},
    {"LocalDirLog", &TransportSettings::localDirLog},
    {"LocalDirAdditionalFiles", &TransportSettings::localDirAdditionalFiles},
    {"LocalDirInv", &TransportSettings::localDirInv},
    {"LocalDirInvConfig", &TransportSettings::localDirInvConfig},
    {"LocalCache", &TransportSettings::localCache},
    {"DDSFileName", &TransportSettings::ddsFileName},
    {"DDCFileName", &TransportSettings::ddcFileName},
};

/// The configuration as it will be, built up beside the one in use.
struct Draft
{
    TransportSettings settings;
    int32_t minBandwidth = 0;
    int32_t maxRunningJobs = 0;
    std::vector<std::wstring> inactiveProtocols{};
};

std::wstring Widen(const char* text)
{
    return AnsiToWideAlloc(text ? text : "").value_or(L"");
}

int32_t ToInt32(const std::wstring& text)
{
    return static_cast<int32_t>(std::clamp<int64_t>(ParseInteger(text), INT32_MIN, INT32_MAX));
}

bool IsTrue(const std::wstring& text)
{
    return EqualsIgnoreCase(text, L"true");
}

std::wstring AttributeOf(const TiXmlElement* element, const char* name)
{
    return Widen(element ? element->Attribute(name) : nullptr);
}

/// The text with its %NAME% references expanded, but for those to a variable that holds the depot password.
std::wstring TextOf(const TiXmlElement* element, const DepotPasswords& passwords)
{
    std::wstring text = Widen(element ? element->GetText() : nullptr);
    ExpandPercentVariables(text, [&](const std::wstring& name) { return passwords.holdsPassword(name); });
    return text;
}

bool IsPassword(const TiXmlElement& parameter)
{
    return parameter.ValueStr() == "Password";
}

/// A configured password may name the variable that holds it on purpose.
std::wstring PasswordOf(const TiXmlElement& parameter)
{
    std::wstring text = Widen(parameter.GetText());
    ExpandPercentVariables(text);
    return text;
}

std::wstring ParameterTextOf(const TiXmlElement& parameter, const DepotPasswords& passwords)
{
    return IsPassword(parameter) ? PasswordOf(parameter) : TextOf(&parameter, passwords);
}

bool IsForThisPlatform(const TiXmlElement& element)
{
    const char* platform = element.Attribute("Platform");
    return !platform || std::string_view(platform) == "Windows";
}

const TiXmlElement* FindByName(const TiXmlElement* parent, const char* name)
{
    const TiXmlNode* child = parent ? parent->FirstChild(name) : nullptr;
    return child ? child->ToElement() : nullptr;
}

const TiXmlElement* FindForPlatform(const TiXmlElement& parent, const char* name)
{
    const TiXmlElement* child = parent.FirstChildElement(name);
    while (child && !IsForThisPlatform(*child))
        child = child->NextSiblingElement(name);
    return child;
}

/// Of `first` and the elements after it, those that are for this platform and have text.
std::vector<const TiXmlElement*> EntriesFrom(const TiXmlElement* first)
{
    std::vector<const TiXmlElement*> entries;
    for (const TiXmlElement* element = first; element; element = element->NextSiblingElement())
    {
        if (IsForThisPlatform(*element) && element->GetText())
            entries.push_back(element);
    }
    return entries;
}

void ReadAgentTemplate(const TiXmlElement* agentTemplate, TransportSettings& settings)
{
    settings.agentTemplateName = AttributeOf(agentTemplate, "Name");
    settings.agentTemplateVersion = AttributeOf(agentTemplate, "Version");
}

void ReadUseAssignedServers(const TiXmlElement& element, const DepotPasswords& passwords,
                            TransportSettings& settings)
{
    const bool enabled = IsTrue(AttributeOf(&element, "enabled"));
    settings.useAssignedDorvaneServers = enabled;
    settings.useRandomOrder =
        enabled && IsTrue(TextOf(FindForPlatform(element, "UseRandomOrder"), passwords));
    settings.excludeMasterServer =
        enabled && IsTrue(TextOf(FindForPlatform(element, "ExcludeMasterServer"), passwords));
}

void ReadCommonParameters(const TiXmlElement& parameters, const DepotPasswords& passwords, Draft& draft)
{
    for (const TiXmlElement* parameter : EntriesFrom(parameters.FirstChildElement()))
    {
        const std::string& name = parameter->ValueStr();
        const std::wstring text = ParameterTextOf(*parameter, passwords);
        if (name == "MinBandwidth")
            draft.minBandwidth = ToInt32(text);
        else if (name == "Throttling")
            draft.settings.throttling = ToInt32(text);
        else if (name == "DDCMultipleFiles")
            draft.settings.ddcMultipleFiles = IsTrue(text);

        for (const auto& [known, field] : TextParameters)
        {
            if (name == known)
                draft.settings.*field = text;
        }
    }
}

ProtoConfig ReadProtocol(const TiXmlElement& element, const DepotPasswords& passwords)
{
    ProtoConfig protocol;
    protocol.SetType(AttributeOf(&element, "Type"));
    protocol.SetActive(IsTrue(AttributeOf(&element, "IsActive")));
    if (const char* priority = element.Attribute("Priority"))
        protocol.SetPriority(ToInt32(Widen(priority)));
    for (const TiXmlElement* parameter : EntriesFrom(element.FirstChildElement()))
        protocol.AppendParameter(Widen(parameter->Value()), ParameterTextOf(*parameter, passwords));
    return protocol;
}

void ReadProtocols(const TiXmlElement& protocols, const DepotPasswords& passwords, Draft& draft)
{
    if (const TiXmlElement* common = FindByName(&protocols, "CommonParameters"))
        ReadCommonParameters(*common, passwords, draft);

    draft.settings.protocols.clear();
    for (const TiXmlElement* element = protocols.FirstChildElement("Protocol"); element;
         element = element->NextSiblingElement("Protocol"))
    {
        const ProtoConfig protocol = ReadProtocol(*element, passwords);
        if (protocol.IsActive())
            draft.settings.protocols.push_back(protocol);
        else
            draft.inactiveProtocols.push_back(protocol.GetType());
    }
}

void ReadDhcpOptions(const TiXmlElement& options, const std::vector<std::wstring>& passwords,
                     TransportSettings& settings)
{
    // Unlike the other switches, this one is on in lower case only.
    settings.dhcpOptionsEnabled = AttributeOf(&options, "enabled") == L"true";
    // The entries' own texts can only go by the options of the configuration before.
    const DepotPasswords known(std::exchange(settings.dhcpOptions, {}), passwords);
    if (!settings.dhcpOptionsEnabled)
        return;

    for (const TiXmlElement* entry : EntriesFrom(FindForPlatform(options, "DHCPEntry")))
    {
        if (const char* id = entry->Attribute("id"))
            settings.dhcpOptions.AppendOption(TextOf(entry, known), ToInt32(Widen(id)));
    }
}

/// The passwords that the section configures, those of its entries too, with the one configured before and
/// the current server's.
std::vector<std::wstring> PasswordsOf(const TiXmlElement& section, const TransportSettings& settings)
{
    std::vector<std::wstring> passwords{settings.password, settings.currentPassword};
    const TiXmlElement* protocols = FindByName(&section, "Protocols");
    const auto addFrom = [&](const TiXmlElement* parameters) {
        for (const TiXmlElement* parameter :
             EntriesFrom(parameters ? parameters->FirstChildElement() : nullptr))
        {
            if (IsPassword(*parameter))
                passwords.push_back(PasswordOf(*parameter));
        }
    };
    addFrom(FindByName(protocols, "CommonParameters"));
    for (const TiXmlElement* entry = protocols ? protocols->FirstChildElement("Protocol") : nullptr; entry;
         entry = entry->NextSiblingElement("Protocol"))
        addFrom(entry);
    return passwords;
}

void ReadSection(const TiXmlElement& section, Draft& draft)
{
    const std::vector<std::wstring> configured = PasswordsOf(section, draft.settings);
    // First, for they tell which variables hold the password in the texts after them.
    if (const TiXmlElement* element = FindByName(&section, "DHCPOptions"))
        ReadDhcpOptions(*element, configured, draft.settings);

    const DepotPasswords passwords(draft.settings.dhcpOptions, configured);
    draft.maxRunningJobs = ToInt32(TextOf(FindForPlatform(section, "MaxRunningJobs"), passwords));
    draft.settings.cacheItemExpiration =
        ParseInteger(TextOf(FindForPlatform(section, "CacheItemExpiration"), passwords));
    draft.settings.minFreeDiskSpace =
        ParseInteger(TextOf(FindForPlatform(section, "MinFreeDiskSpace"), passwords));

    if (const TiXmlElement* element = FindByName(&section, "UseAssignedDorvaneServers"))
        ReadUseAssignedServers(*element, passwords, draft.settings);
    if (const TiXmlElement* element = FindByName(&section, "Protocols"))
        ReadProtocols(*element, passwords, draft);
}

void SplitConfigPath(const std::wstring& path, TransportSettings& settings)
{
    const size_t nameStart = path.find_last_of(L"\\/:") + 1;
    settings.configFileDir = TrimRight(path.substr(0, nameStart), L"\\/");
    settings.configFileName = path.substr(nameStart);
}
} // namespace

TransportXmlParser& GetTransportXmlParser()
{
    static TransportXmlParser parser;
    return parser;
}

TransportXmlParser::TransportXmlParser() : config_(TransportConfig::Instance()), sectionName_(DefaultSection)
{
}

bool TransportXmlParser::Parse()
{
    const ScopedCriticalSection lock(lock_);
    bool parsed = false;
    Log.guard([&] {
        TiXmlDocument document;
        if (const std::string error = LoadXmlFile(path_, document); !error.empty())
            return Log.error(L"Could not load config file '", path_, L"':", Widen(error.c_str()),
                             L". Exiting.");

        apply(document.FirstChildElement("AgentTemplate"));
        parsed = true;
    });
    return parsed;
}

bool TransportXmlParser::SetConfigMode(const wchar_t* mode)
{
    const std::optional<std::string> suffix = WideToAnsi(mode ? Concat(L'_', mode) : L"");
    if (!suffix)
        return Log.fail(L"Config mode '", mode, L"' cannot name a section");

    const ScopedCriticalSection lock(lock_);
    std::string previous = std::exchange(sectionName_, DefaultSection + *suffix);
    if (sectionName_ == previous || path_.empty())
        return true;

    loaded_ = Parse();
    if (!loaded_)
        sectionName_ = std::move(previous);
    return loaded_;
}

bool TransportXmlParser::Load(const std::wstring& path)
{
    const ScopedCriticalSection lock(lock_);
    path_ = path;
    loaded_ = Parse();
    return loaded_;
}

void TransportXmlParser::apply(const TiXmlElement* agentTemplate)
{
    const TiXmlElement* section = FindByName(agentTemplate, sectionName_.c_str());
    if (!section)
        return config_.Update(
            [&](TransportSettings& settings) { ReadAgentTemplate(agentTemplate, settings); });

    Draft draft{.settings = {}, .minBandwidth = minBandwidth_};
    std::wstring limits;
    config_.Update([&](TransportSettings& settings) {
        draft.settings = settings;
        ReadAgentTemplate(agentTemplate, draft.settings);
        SplitConfigPath(path_, draft.settings);
        AddToProcessPath(draft.settings.configFileDir);
        ReadSection(*section, draft);

        limits = storeLimits(draft.minBandwidth, draft.maxRunningJobs);
        settings = std::move(draft.settings);
    });
    minBandwidth_ = draft.minBandwidth;

    // The limits line comes first, though the protocols are read before the limits.
    Log.info(limits);
    for (const std::wstring& type : draft.inactiveProtocols)
        Log.info(L"Protocol ", type, L" is inactive and will be ignored");
}

/// Answers the line to trace.
std::wstring TransportXmlParser::storeLimits(int32_t minBandwidth, int32_t maxRunningJobs)
{
    const NamedMutex::Lock mutex(config_.LimitsMutex());
    if (mutex.waitResult() != WAIT_OBJECT_0)
    {
        config_.SetLimits(0, maxRunningJobs);
        return Concat(L"Can't get mutex : ", mutex.waitResult(), L". MinBandwidth: ", minBandwidth,
                      L", MaxRunningJobs: ", maxRunningJobs);
    }
    if (minBandwidth < 1)
    {
        config_.SetLimits(minBandwidth, maxRunningJobs);
        return Concat(L"MinBandwidth is set to ", minBandwidth, L" and max running jobs is set to ",
                      maxRunningJobs);
    }

    // Downloads that run side by side would spoil each other's measurement.
    config_.SetLimits(minBandwidth, 1);
    return Concat(L"MinBandwidth is set to ", minBandwidth, L" => max running jobs is set to 1");
}
