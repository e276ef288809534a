#include "support/Configuration.h"

#include "support/NetworkProvider.h"

namespace
{
/// The end of a folder's key, and the folder's name.
const Parameters Folders{
    {L"Package", L"packages"},
    {L"DDS", L"dds"},
    {L"UserDDC", L"userddc"},
    {L"MachineDDC", L"machineddc"},
    {L"UserValues", L"uservalues"},
    {L"MachineValues", L"machinevalues"},
    {L"Log", L"logs"},
    {L"AdditionalFiles", L"additional"},
    {L"Inv", L"inventory"},
    {L"InvConfig", L"invconfig"},
};

std::string Escaped(const std::wstring& text)
{
    std::string escaped;
    for (const wchar_t character : text)
        escaped += character == L'&' ? "&amp;" : character == L'<' ? "&lt;" : std::string(1, char(character));
    return escaped;
}

std::string Element(const std::wstring& name, const std::string& content, const std::string& attributes = "")
{
    return "<" + Escaped(name) + attributes + ">" + content + "</" + Escaped(name) + ">\n";
}

std::string Elements(const Parameters& parameters)
{
    std::string xml;
    for (const auto& [name, value] : parameters)
        xml += Element(name, Escaped(value));
    return xml;
}
} // namespace

ProtocolEntry EntryFor(const std::wstring& type, const std::wstring& prefix, Parameters further)
{
    for (const auto& [key, name] : Folders)
        further.emplace(L"RemoteDir" + key, prefix + name);
    return {type, further};
}

ProtocolEntry ShareEntryFor(const Folder& depot)
{
    return EntryFor(L"SMB", depot.sharePath() + L"\\");
}

Configuration::Configuration(const Folder& local)
    : common{{L"Servername", L"127.0.0.1"}, {L"Username", DepotUser},
             {L"Password", DepotPassword},  {L"DDSFileName", L"site.dds"},
             {L"DDCFileName", L"site.ddc"}, {L"LocalCache", local.path(L"cache")}}
{
    for (const auto& [key, name] : Folders)
        common[L"LocalDir" + key] = local.path(name);
}

std::string Configuration::toXml() const
{
    std::string entries = Element(L"CommonParameters", Elements(common));
    for (const ProtocolEntry& entry : protocols)
        entries += Element(L"Protocol", Elements(entry.parameters),
                           " IsActive='true' Type='" + Escaped(entry.type) + "'");

    return Element(L"AgentTemplate",
                   Element(section, Elements(settings) + Element(L"Protocols", entries) + furtherXml),
                   " Name='Test' Version='1.0'");
}
