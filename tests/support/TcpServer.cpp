/*
 * Sets up loopback sockets and a server with one thread for accepting and one worker for each
 * connection. A worker runs the callback, then removes its socket from the shared set and closes
 * it. Stopping wakes the accepting thread, shuts down the open connections and waits for the
 * workers.
 */
#include "support/TcpServer.h"

#include "support/Linux.h"

#include <stdexcept>

namespace
{
sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{AF_INET, htons(port)};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Not inheritable, or a child process could keep the port or a connection open after it was closed
// here.
SOCKET NewSocket()
{
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    return WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

void SendWithoutDelay(SOCKET connection)
{
    const BOOL on = TRUE;
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}
} // namespace

bool SendAll(SOCKET connection, std::string_view data)
{
    // A send may take only part of the data, so the loop goes on with the remainder.
    while (!data.empty())
    {
        const int count = send(connection, data.data(), static_cast<int>(data.size()), 0);
        if (count <= 0)
            return false;
        data.remove_prefix(count);
    }
    return true;
}

SOCKET ConnectToLoopback(uint16_t port)
{
    const SOCKET connection = NewSocket();
    const sockaddr_in address = Loopback(port);
    if (connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        closesocket(connection);
        return INVALID_SOCKET;
    }
    SendWithoutDelay(connection);
    return connection;
}

TcpServer::TcpServer(std::function<void(SOCKET)> serve)
    : serve_(std::move(serve)), port_(FreePort()), listener_(NewSocket())
{
    const sockaddr_in address = Loopback(port_);
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, SOMAXCONN) != 0)
        throw std::runtime_error("The test server cannot listen");
    acceptor_ = std::thread([this] { acceptConnections(); });
}

void TcpServer::stop()
{
    // Lets the destructor follow an explicit stop without joining twice.
    if (stopping_.exchange(true))
        return;

    // The accepting thread blocks in accept; this connection wakes it to see the flag. Once it is
    // joined, no connection or worker can be added.
    closesocket(ConnectToLoopback(port_));
    acceptor_.join();
    closesocket(listener_);
    {
        const std::lock_guard lock(mutex_);
        for (const SOCKET connection : connections_)
        {
            // Only ends the traffic. The worker still owns the socket and closes it.
            shutdown(connection, SD_BOTH);
            CancelIoEx(reinterpret_cast<HANDLE>(connection), nullptr);
        }
    }
    // Joins the workers. The mutex must be free by now, because each needs it to leave.
    workers_.clear();
}

void TcpServer::acceptConnections()
{
    for (SOCKET connection; (connection = accept(listener_, nullptr, nullptr)) != INVALID_SOCKET;)
    {
        if (stopping_)
        {
            closesocket(connection);
            return;
        }

        SendWithoutDelay(connection);
        // Held until the worker is stored, so even one that finishes at once erases its socket
        // after the insertion.
        const std::lock_guard lock(mutex_);
        connections_.insert(connection);
        workers_.emplace_back([this, connection] {
            serve_(connection);
            const std::lock_guard leaving(mutex_);
            connections_.erase(connection);
            closesocket(connection);
        });
    }
}
