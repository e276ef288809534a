#pragma once

#include "DorAgentComDll.h"
#include "foundation/system/CriticalSection.h"
#include "foundation/system/Network.h"
#include "foundation/system/StoppableThread.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

/// The host's UDP channel: one socket that receives on port 10043 and sends to port 10042. It traces nothing.
class ComUdpListener
{
public:
    static ComUdpListener& getInstance();

    /// Opens the socket and starts to receive. The callback is taken whatever the answer is. False also when
    /// the socket is open already; it stays open until stop(), even when its port was not to be had.
    bool listen(UdpReceiveCallback callback);

    /// Sends one datagram to `host`, or without one to the sender of the last datagram that was passed on.
    /// Answers 0 or a Windows Sockets error. Nothing can be sent before listen().
    int send(std::string_view data, const std::optional<std::wstring>& host = std::nullopt);

    /// Ends the receive thread, after the callback that it may be in, and closes the socket.
    void stop();

private:
    ComUdpListener() = default;

    void receiveLoop(SOCKET socket, const Event& stop);

    std::atomic<UdpReceiveCallback> callback_ = nullptr;

    /// Keeps a start and a stop apart, from the socket's opening to the thread's start and from the thread's
    /// end to the socket's closing. Taken before the next.
    CriticalSection startLock_;
    CriticalSection lock_; ///< Over the next two. Never held during the callback, which may send.
    UniqueSocket socket_;
    std::optional<sockaddr_in> lastSender_;

    StoppableThread thread_;
};
