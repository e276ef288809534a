#include "servers/SharedCheck.h"

#include "foundation/CheckLog.h"
#include "foundation/system/ScopeExit.h"
#include "servers/CurrentServer.h"

namespace
{
void TraceFurtherCall(int32_t number, const std::wstring& trigger, const auto&... parts)
{
    CheckLog.info(number, L". Further call checking server availability triggered by '", trigger, L"' ",
                  parts...);
}
} // namespace

SharedCheck::SharedCheck(std::function<bool()> check, const std::atomic<bool>& stopFlag)
    : check_(std::move(check)), stopFlag_(stopFlag)
{
    mayStartEvent_.set();
}

bool SharedCheck::runOrJoin(const std::wstring& trigger)
{
    int32_t number = 0;
    {
        const ScopedCriticalSection gate(gateLock_);
        mayStartEvent_.wait();
        if (!running_)
        {
            running_ = true;
            checkDoneEvent_.reset();
        }
        else
        {
            number = ++waitingCalls_;
            TraceFurtherCall(number, trigger, L"waiting for the result of a running check job");
        }
    }
    return number == 0 ? run(trigger) : waitForResult(number, trigger);
}

bool SharedCheck::run(const std::wstring& trigger)
{
    CheckLog.info(L"START Checking server availability triggered by '", trigger, L'\'');
    bool found = false;
    CheckLog.guard([&] { found = check_(); });
    lastResult_ = found;
    const bool stopping = stopFlag_;

    const ScopedCriticalSection gate(gateLock_);
    if (const int32_t waiting = waitingCalls_; waiting > 0)
    {
        mayStartEvent_.reset();
        CheckLog.info(L'\'', waiting,
                      L"' further calls waiting for the result of checking server availability");
    }
    CheckLog.info(L"END Checking server availability triggered by '", trigger, L'\'');
    checkDoneEvent_.set();
    running_ = false;
    return found && !stopping;
}

bool SharedCheck::waitForResult(int32_t number, const std::wstring& trigger)
{
    const ScopeExit leave([this] {
        if (--waitingCalls_ > 0)
            return;
        CheckLog.info(L"All further calls checking server availability released");
        mayStartEvent_.set();
    });

    checkDoneEvent_.wait();
    if (stopFlag_)
    {
        TraceFurtherCall(number, trigger, L"is released. Service is stopping!");
        return false;
    }
    if (!lastResult_)
    {
        TraceFurtherCall(number, trigger, L"was released. No server available!");
        return false;
    }

    TraceFurtherCall(number, trigger, L"was released. Server available: ", describeServer());
    return true;
}
