#pragma once

#include "foundation/system/StoppableThread.h"
#include "servers/watch/IPChangeNotifier.h"

#include <functional>

/// Runs an action, on a thread of its own, once the network has changed and then stayed as it is for ten
/// seconds. A burst of changes thus costs one call. The owner keeps start() and stop() from overlapping.
class NetworkWatch
{
public:
    explicit NetworkWatch(std::function<void()> onSettled) : onSettled_(std::move(onSettled)) {}

    /// Starts the threads that do not run yet.
    void start();
    /// Returns when the threads have ended. A change that has not settled is forgotten.
    void stop();

private:
    [[nodiscard]] bool startMessageLoop();
    void messageLoop() const;
    void ipChangeThread(const Event& terminate) const;

    const std::function<void()> onSettled_;
    Event ipChangedEvent_{Event::Reset::Automatic};
    Event queueExists_{Event::Reset::Automatic};
    DWORD messageThreadId_ = 0;
    StoppableThread waiter_;
    StoppableThread messageThread_;
    IPChangeNotifier notifier_;
};
