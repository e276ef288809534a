#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

bool SendAll(SOCKET connection, std::string_view data);
/// INVALID_SOCKET when nothing listens on the loopback port.
SOCKET ConnectToLoopback(uint16_t port);

/// Listens on a loopback port of its own, and serves each connection on a thread. Make it the last member of
/// its owner, so that these threads end first.
class TcpServer
{
public:
    /// The connection is closed when `serve` returns.
    explicit TcpServer(std::function<void(SOCKET)> serve);
    ~TcpServer() { stop(); }

    uint16_t port() const { return port_; }
    /// Closes the port and every connection.
    void stop();

private:
    void acceptConnections();

    const std::function<void(SOCKET)> serve_;
    const uint16_t port_;
    SOCKET listener_;
    std::atomic<bool> stopping_ = false;
    std::mutex mutex_;
    std::set<SOCKET> connections_;
    std::vector<std::jthread> workers_;
    std::thread acceptor_;
};
