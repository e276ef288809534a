#include "api/channels/ComUdpListener.h"

#include "api/channels/OverlappedCall.h"

#include <array>
#include <climits>

namespace
{
constexpr uint16_t ListeningPort = 10043;
constexpr uint16_t PeerPort = 10042;

struct Datagram
{
    std::array<char, 2048> bytes{};
    DWORD length = 0;
    sockaddr_in sender{};
};

/// Starts Windows Sockets once and answers that call's error. A WinsockSession would not do: it would end at
/// the unload, where WSACleanup may deadlock.
int EnsureWinsock()
{
    static const int error = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return error;
}

/// Waits for the next datagram. Answers 0 or the error.
int Receive(SOCKET socket, Datagram& datagram, const Event& stop)
{
    WSABUF buffer{static_cast<ULONG>(datagram.bytes.size()), datagram.bytes.data()};
    DWORD flags = 0;
    int senderSize = sizeof datagram.sender;
    OverlappedCall call;
    if (WSARecvFrom(socket, &buffer, 1, nullptr, &flags, reinterpret_cast<sockaddr*>(&datagram.sender),
                    &senderSize, call.get(), nullptr) != 0)
    {
        if (const int error = WSAGetLastError(); error != WSA_IO_PENDING)
            return error;
        call.wait(reinterpret_cast<HANDLE>(socket), stop);
    }
    return WSAGetOverlappedResult(socket, call.get(), &datagram.length, FALSE, &flags) ? 0
                                                                                       : WSAGetLastError();
}

/// Anyone on the network can cause these: with a datagram that is too long, or by reporting that one of ours
/// met a closed port or ran out of hops. The socket is as good as before.
bool IsCausedByPeer(int error)
{
    return error == WSAEMSGSIZE || error == WSAECONNRESET || error == WSAENETRESET;
}
} // namespace

ComUdpListener& ComUdpListener::getInstance()
{
    static ComUdpListener instance;
    return instance;
}

bool ComUdpListener::listen(UdpReceiveCallback callback)
{
    callback_ = callback;

    // A callback that asks finds the socket open; the shutdown may hold the start lock and wait for it.
    if (thread_.runsHere())
        return false;

    const ScopedCriticalSection starting(startLock_);
    const ScopedCriticalSection lock(lock_);
    if (EnsureWinsock() != 0 || socket_)
        return false;

    socket_ = UniqueSocket(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(ListeningPort);
    if (!socket_ || bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;

    return thread_.start([this, bound = socket_.get()](const Event& stop) { receiveLoop(bound, stop); });
}

int ComUdpListener::send(std::string_view data, const std::optional<std::wstring>& host)
{
    if (const int error = EnsureWinsock())
        return error;
    if (data.empty() || data.size() > INT_MAX)
        return WSAEFAULT;

    // Resolving can take seconds, so it comes before the lock.
    const std::optional<sockaddr_in> named = host ? ResolveAddress(*host, PeerPort) : std::nullopt;
    if (host && !named)
        return WSAGetLastError();

    const ScopedCriticalSection lock(lock_);
    if (!socket_)
        return WSAENOTSOCK;

    std::optional<sockaddr_in> peer = named ? named : lastSender_;
    if (!peer)
        return WSAEADDRNOTAVAIL;

    // A datagram goes out whole or not at all.
    peer->sin_port = htons(PeerPort);
    const int sent = sendto(socket_.get(), data.data(), static_cast<int>(data.size()), 0,
                            reinterpret_cast<const sockaddr*>(&*peer), sizeof *peer);
    return sent == SOCKET_ERROR ? WSAGetLastError() : 0;
}

void ComUdpListener::stop()
{
    const ScopedCriticalSection stopping(startLock_);
    // The thread goes first: once the socket is closed, its number may be that of another.
    thread_.stop();

    const ScopedCriticalSection lock(lock_);
    socket_.reset();
    lastSender_.reset();
}

void ComUdpListener::receiveLoop(SOCKET socket, const Event& stop)
{
    Datagram datagram;
    while (!stop.wait(0))
    {
        const int error = Receive(socket, datagram, stop);
        if (error != 0 && !IsCausedByPeer(error))
            return;
        if (error != 0 || datagram.length == 0)
            continue;

        {
            const ScopedCriticalSection lock(lock_);
            lastSender_ = datagram.sender;
        }
        if (const UdpReceiveCallback callback = callback_)
            callback(datagram.bytes.data(), datagram.length);
    }
}
