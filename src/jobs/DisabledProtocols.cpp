#include "jobs/DisabledProtocols.h"

DisabledProtocols& DisabledProtocols::getInstance()
{
    static DisabledProtocols instance;
    return instance;
}

void DisabledProtocols::disableProtocol(Protocol protocol)
{
    const ScopedCriticalSection lock(lock_);
    disabledUntil_[protocol] = UnixNow() + Minutes * 60;
}

int64_t DisabledProtocols::getProtocolDisabledSeconds(Protocol protocol)
{
    const ScopedCriticalSection lock(lock_);
    const auto found = disabledUntil_.find(protocol);
    if (found == disabledUntil_.end())
        return -1;

    const int64_t left = found->second - UnixNow();
    if (left <= 0)
        disabledUntil_.erase(found);
    return left;
}
