#pragma once

#include "foundation/system/Event.h"

#include <atomic>

/// How other threads steer a job's worker. It belongs to the job, not to one attempt, so that a cancel also
/// holds for a transport that is made after it. The job's lock keeps the three orders from overlapping.
class JobControl
{
public:
    void cancel()
    {
        active_ = false;
        cancelled_.set();
        resume();
    }

    void suspend()
    {
        resumed_.reset();
        suspended_ = true;
        ++suspensions_;
    }

    void resume()
    {
        suspended_ = false;
        resumed_.set();
    }

    /// False once the job is cancelled.
    bool isActive() const { return active_; }
    bool isSuspended() const { return suspended_; }
    uint32_t suspensionCount() const { return suspensions_; }
    /// Set once the job is cancelled; for waits that a cancel must end.
    const Event& cancelled() const { return cancelled_; }

    /// Blocks the worker while its job is suspended. False once the job is cancelled.
    /// Call it with no lock held, so that a paused job never holds up another thread.
    [[nodiscard]] bool waitWhileSuspended() const
    {
        while (suspended_ && active_)
            resumed_.wait();
        return active_;
    }

private:
    std::atomic<bool> active_ = true;
    std::atomic<bool> suspended_ = false;
    std::atomic<uint32_t> suspensions_ = 0;
    Event cancelled_;
    Event resumed_;
};
