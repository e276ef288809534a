#include "servers/SharedCheck.h"

#include "foundation/CheckLog.h"
#include "foundation/system/ScopeExit.h"
#include "servers/CurrentServer.h"

#include <optional>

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
}

bool SharedCheck::runOrJoin(const std::wstring& trigger)
{
    std::optional<Waiter> waiter;
    {
        const ScopedCriticalSection lock(lock_);
        while (!running_ && waiting_ > 0)
            lock_.waitForWake(changed_);

        if (!running_)
        {
            running_ = true;
        }
        else
        {
            waiter = Waiter{.number = ++waiting_, .generation = generation_};
            TraceFurtherCall(waiter->number, trigger, L"waiting for the result of a running check job");
        }
    }
    return waiter ? waitForResult(*waiter, trigger) : run(trigger);
}

bool SharedCheck::run(const std::wstring& trigger)
{
    CheckLog.info(L"START Checking server availability triggered by '", trigger, L'\'');
    bool found = false;
    CheckLog.guard([&] { found = check_(); });
    const bool stopping = stopFlag_;

    const ScopedCriticalSection lock(lock_);
    if (waiting_ > 0)
        CheckLog.info(L'\'', waiting_,
                      L"' further calls waiting for the result of checking server availability");
    CheckLog.info(L"END Checking server availability triggered by '", trigger, L'\'');
    lastResult_ = found;
    running_ = false;
    ++generation_;
    WakeAllConditionVariable(&changed_);
    return found && !stopping;
}

bool SharedCheck::waitForResult(const Waiter& waiter, const std::wstring& trigger)
{
    bool found = false;
    {
        const ScopedCriticalSection lock(lock_);
        while (generation_ == waiter.generation)
            lock_.waitForWake(changed_);
        found = lastResult_;
    }
    const ScopeExit left([this] { leave(); });

    if (stopFlag_)
    {
        TraceFurtherCall(waiter.number, trigger, L"is released. Service is stopping!");
        return false;
    }
    if (!found)
    {
        TraceFurtherCall(waiter.number, trigger, L"was released. No server available!");
        return false;
    }

    TraceFurtherCall(waiter.number, trigger, L"was released. Server available: ", describeServer());
    return true;
}

void SharedCheck::leave()
{
    const ScopedCriticalSection lock(lock_);
    if (--waiting_ > 0)
        return;

    CheckLog.info(L"All further calls checking server availability released");
    WakeAllConditionVariable(&changed_);
}
