#pragma once

#include "foundation/system/Event.h"
#include "foundation/system/Thread.h"

#include <functional>

/// The background thread of a process-wide service. It can be started and stopped again and again; the
/// owner keeps those calls from overlapping.
class StoppableThread
{
public:
    StoppableThread() = default;

    /// Asks the thread to end but does not wait: a process-wide object is destroyed under the loader lock,
    /// where no thread can end. Shutting the library down has called stop() before.
    ~StoppableThread();

    /// Runs `body`, which returns once its argument is set. True also while the thread runs; one that has
    /// ended by itself is joined and started anew.
    [[nodiscard]] bool start(std::function<void(const Event& stop)> body);

    /// Runs `round` after every period. An exception ends that round only.
    [[nodiscard]] bool startPeriodic(DWORD milliseconds, std::function<void()> round);

    /// Asks the thread to end and waits until it has.
    void stop();

    /// Started and not stopped since, though its body may have returned.
    bool isStarted() const { return thread_.isStarted(); }

private:
    bool isRunning() const { return !thread_.waitForEnd(0); }

    Event stop_;
    Thread thread_;
};
