#include "foundation/system/Network.h"

#include "MacAddress.h"
#include "foundation/system/RegistryKey.h"
#include "foundation/text/Concat.h"
#include "foundation/text/Text.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>

namespace
{
struct AddressListCloser
{
    void operator()(ADDRINFOW* addresses) const { FreeAddrInfoW(addresses); }
};

int StartWinsock()
{
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
}
} // namespace

WinsockSession::WinsockSession() : error_(StartWinsock()) {}

WinsockSession::~WinsockSession()
{
    if (*this)
        WSACleanup();
}

std::optional<sockaddr_in> ResolveAddress(const std::wstring& host, uint16_t port)
{
    ADDRINFOW hints{};
    hints.ai_family = AF_INET;
    UniqueResource<ADDRINFOW*, AddressListCloser> found;
    if (GetAddrInfoW(host.c_str(), nullptr, &hints, found.put()) != 0)
        return std::nullopt;

    sockaddr_in address{};
    std::memcpy(&address, found.get()->ai_addr, sizeof address);
    address.sin_port = htons(port);
    return address;
}

std::optional<std::wstring> ResolveHostToIp(const std::wstring& host)
{
    const WinsockSession winsock;
    const std::optional<sockaddr_in> address = ResolveAddress(host, 0);
    if (!address)
        return std::nullopt;

    const auto& bytes = address->sin_addr.S_un.S_un_b;
    return Concat(bytes.s_b1, L'.', bytes.s_b2, L'.', bytes.s_b3, L'.', bytes.s_b4);
}

bool CanConnectTcp(const std::wstring& host, uint16_t port)
{
    const WinsockSession winsock;
    const UniqueSocket connection(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const std::optional<sockaddr_in> address = ResolveAddress(host, port);
    if (!connection || !address ||
        connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return false;

    shutdown(connection.get(), SD_BOTH);
    return true;
}

std::vector<IP_ADAPTER_INFO> ListAdapters(DWORD* error)
{
    std::vector<IP_ADAPTER_INFO> buffer;
    ULONG size = 0;
    ULONG status = GetAdaptersInfo(nullptr, &size);
    while (status == ERROR_BUFFER_OVERFLOW)
    {
        buffer.resize(size / sizeof(IP_ADAPTER_INFO) + 1);
        status = GetAdaptersInfo(buffer.data(), &size);
    }
    if (error)
        *error = status;

    std::vector<IP_ADAPTER_INFO> adapters;
    for (auto* adapter = status == ERROR_SUCCESS ? buffer.data() : nullptr; adapter; adapter = adapter->Next)
        adapters.push_back(*adapter);
    return adapters;
}

std::string GetNICAddress()
{
    DWORD interfaces = 0;
    if (GetNumberOfInterfaces(&interfaces) != NO_ERROR)
        return {};

    const std::vector<IP_ADAPTER_INFO> adapters = ListAdapters();
    if (adapters.empty())
        return {};

    const IP_ADAPTER_INFO& first = adapters.front();
    return ToHex({reinterpret_cast<const char*>(first.Address),
                  std::min<size_t>(first.AddressLength, sizeof first.Address)});
}

std::string GetMACAddress()
{
    const std::wstring configured =
        RegistryKey::open(L"SOFTWARE\\Halvoran\\Dorvane Installer").getString(L"DorMAC").value_or(L"");
    if (configured.empty())
        return GetNICAddress();

    std::string address;
    for (const wchar_t character : configured)
        address += static_cast<char>(character);
    return address;
}
