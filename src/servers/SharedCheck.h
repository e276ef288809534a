#pragma once

#include "foundation/system/CriticalSection.h"

#include <atomic>
#include <functional>
#include <string>

/// Lets the callers that come together share one check: the first runs it, and the others take its result.
class SharedCheck
{
public:
    /// Once `stopFlag` is set, every caller is answered false.
    SharedCheck(std::function<bool()> check, const std::atomic<bool>& stopFlag);

    /// Runs the check on this thread, or waits for the one that runs. `trigger` is for the trace.
    bool runOrJoin(const std::wstring& trigger);

private:
    /// A caller that waits for the check that runs: its number in the trace, and the check that it joined.
    struct Waiter
    {
        int32_t number;
        uint64_t generation;
    };

    bool run(const std::wstring& trigger);
    bool waitForResult(const Waiter& waiter, const std::wstring& trigger);
    void leave();

    const std::function<bool()> check_;
    const std::atomic<bool>& stopFlag_;

    /// Guards the members below. It is never held while the check runs.
    CriticalSection lock_;
    /// Woken when a check ends, and when the last of its waiters has taken the result.
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
    bool running_ = false;
    /// Counts the checks that have ended.
    uint64_t generation_ = 0;
    bool lastResult_ = false;
    /// The callers that have not yet taken the result of the check that they joined. Until they all have, no
    /// new check starts, so that none changes the result under a waiter that has not yet woken.
    int32_t waiting_ = 0;
};
