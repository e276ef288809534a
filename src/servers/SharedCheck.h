#pragma once

#include "foundation/system/CriticalSection.h"
#include "foundation/system/Event.h"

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
    bool run(const std::wstring& trigger);
    bool waitForResult(int32_t number, const std::wstring& trigger);

    const std::function<bool()> check_;
    const std::atomic<bool>& stopFlag_;

    /// Held while a caller enters and while a check ends.
    CriticalSection gateLock_;
    bool running_ = false;
    std::atomic<int32_t> waitingCalls_ = 0;
    std::atomic<bool> lastResult_ = false;
    Event checkDoneEvent_;
    /// Not set until every waiter has taken the last result, so that no new check takes it from them.
    Event mayStartEvent_;
};
