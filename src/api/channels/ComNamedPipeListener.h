#pragma once

#include "DorAgentComDll.h"
#include "foundation/system/CriticalSection.h"
#include "foundation/system/StoppableThread.h"

#include <atomic>

/// Hands the host the messages that other processes write to the agent's pipe, one client after the other.
class ComNamedPipeListener
{
public:
    static ComNamedPipeListener& getInstance();

    /// Takes the callback, and starts the listener unless it runs. A pipe that cannot be made or connected
    /// ends the listener later, with an error line. False when the system makes no thread.
    bool listen(PipeReceiveCallback callback);

    /// Ends the listener, after the callback that it may be in. A client that is connected is cut off.
    void stopListening();

private:
    ComNamedPipeListener() = default;

    void threadProc(const Event& stop);
    void readMessages(HANDLE pipe, const Event& stop) const;

    std::atomic<PipeReceiveCallback> callback_ = nullptr;
    CriticalSection startLock_; ///< Keeps a start and a stop apart.
    StoppableThread thread_;
};
