#pragma once

#include "foundation/system/Handle.h"

#include <winsock2.h>

#include <iphlpapi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SocketCloser
{
    void operator()(SOCKET socket) const { closesocket(socket); }
};

using UniqueSocket = UniqueResource<SOCKET, SocketCloser>;

/// Keeps Windows Sockets started for as long as it lives.
class WinsockSession
{
public:
    WinsockSession();
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    ~WinsockSession();

    explicit operator bool() const { return error_ == 0; }
    int error() const { return error_; }

private:
    int error_;
};

/// The first IPv4 address of a name or dotted address, with the port. Needs a WinsockSession.
std::optional<sockaddr_in> ResolveAddress(const std::wstring& host, uint16_t port);

/// The first IPv4 address of a name, in dotted decimal.
std::optional<std::wstring> ResolveHostToIp(const std::wstring& host);

/// Blocks until the host accepts or refuses a connection, or the system gives up.
bool CanConnectTcp(const std::wstring& host, uint16_t port);

/// The network adapters in the system's order. The pointers in these copies are not to be followed.
/// Empty when the system gives no list; `error` then tells why.
std::vector<IP_ADAPTER_INFO> ListAdapters(DWORD* error = nullptr);
