#include "jobs/Protocol.h"

#include <algorithm>
#include <array>

namespace
{
constexpr std::array Names{L"NONE", L"DEFAULT", L"SMB",   L"HTTP", L"WSHTTP",
                           L"FTP",  L"BITS",    L"RSYNC", L"UDP",  L"UNDEFINED"};

bool IsAnyOf(auto value, auto... candidates)
{
    return ((value == candidates) || ...);
}

int Rank(Protocol protocol, JobType type)
{
    const bool isBulkProtocol = IsAnyOf(protocol, Protocol::Bits, Protocol::Rsync, Protocol::Ftp);
    if (!isBulkProtocol && !IsDepotProtocol(protocol))
        return -1;

    const bool isBulkJob = IsAnyOf(type, JobType::Package, JobType::AdditionalFiles);
    return isBulkProtocol == isBulkJob ? 1 : 2;
}
} // namespace

const wchar_t* ProtocolName(Protocol protocol)
{
    const auto number = static_cast<uint32_t>(protocol);
    return number < Names.size() ? Names[number] : L"";
}

Protocol ProtocolFromName(std::wstring_view name)
{
    const auto found = std::find(Names.begin(), Names.end(), name);
    return found == Names.end() ? Protocol::Undefined : static_cast<Protocol>(found - Names.begin());
}

Protocol ProtocolOf(const ProtoConfig& entry)
{
    return ProtocolFromName(entry.GetType());
}

bool HasTransport(Protocol protocol)
{
    return protocol >= Protocol::Smb && protocol <= Protocol::Rsync;
}

bool IsDepotProtocol(Protocol protocol)
{
    return IsAnyOf(protocol, Protocol::Smb, Protocol::WebService);
}

bool Carries(Protocol protocol, JobType type)
{
    using enum JobType;
    if (IsAnyOf(type, FilePermission, ServerCheck))
        return IsDepotProtocol(protocol);
    if (protocol == Protocol::Http)
        return IsAnyOf(type, ConfigFile, FileExists, FileCheck);
    if (protocol == Protocol::Bits)
        return !IsAnyOf(type, Package, AdditionalFiles, InventoryConfig);
    return HasTransport(protocol);
}

std::vector<ProtoConfig> ProtocolOrder(std::vector<ProtoConfig> entries, JobType type)
{
    std::ranges::stable_sort(entries, {},
                             [type](const ProtoConfig& entry) { return Rank(ProtocolOf(entry), type); });
    return entries;
}
