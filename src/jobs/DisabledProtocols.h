#pragma once

#include "foundation/system/CriticalSection.h"
#include "foundation/time/UnixTime.h"
#include "jobs/Protocol.h"

#include <map>

/// The protocols that no job of this process tries, because a package download has just found no connection.
class DisabledProtocols
{
public:
    static constexpr int64_t Minutes = 1;

    static DisabledProtocols& getInstance();

    void disableProtocol(Protocol protocol);
    /// 0 or less for a protocol that may be tried.
    int64_t getProtocolDisabledSeconds(Protocol protocol);

private:
    CriticalSection lock_;
    std::map<Protocol, UnixTime> disabledUntil_;
};
