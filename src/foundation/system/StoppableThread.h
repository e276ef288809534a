#pragma once

#include "foundation/system/Event.h"
#include "foundation/system/Thread.h"

#include <atomic>
#include <functional>

/// The background thread of a process-wide service. It can be started and stopped again and again; the
/// owner keeps those calls from overlapping, and lets the body's own thread through (see runsHere()).
class StoppableThread
{
public:
    StoppableThread() = default;

    /// Asks the thread to end but does not wait: a process-wide object is destroyed under the loader lock,
    /// where no thread can end. Shutting the library down has called stop() before.
    ~StoppableThread();

    /// Runs `body`, which returns once its argument is set. True also while the body runs; once it has
    /// returned by itself, its thread is joined and started anew, even while that thread is still ending.
    [[nodiscard]] bool start(std::function<void(const Event& stop)> body);

    /// Runs `round` after every period. An exception ends that round only.
    [[nodiscard]] bool startPeriodic(DWORD milliseconds, std::function<void()> round);

    /// Asks the thread to end and waits until it has.
    void stop();

    /// Started and not stopped since, though its body may have returned.
    bool isStarted() const { return thread_.isStarted(); }

    /// True on the thread that runs the body, while it does. A lock that the owner holds over start() and
    /// stop() must not be waited for there: stop() holds it while it waits for the body.
    bool runsHere() const { return runner_ == GetCurrentThreadId(); }

private:
    void run(const std::function<void(const Event& stop)>& body);

    Event stop_;
    std::atomic<bool> returned_ = true;
    std::atomic<DWORD> runner_ = 0;
    Thread thread_;
};
