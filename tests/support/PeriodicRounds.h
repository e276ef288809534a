#pragma once

#include "support/ImportReplacement.h"
#include "support/Waiting.h"

/// Takes over the waits of one length, so that a periodic thread runs a round when the test says so and at no
/// other time. Make it before the thread starts, and stop the thread before it goes.
class PeriodicRounds
{
public:
    explicit PeriodicRounds(DWORD period) : period_(period) {}

    /// Returns when the round is over.
    [[nodiscard]] bool runOne()
    {
        if (!idle_.wait(Patience))
            return false;

        idle_.reset();
        due_.set();
        return idle_.wait(Patience);
    }

private:
    const DWORD period_;
    Event idle_;
    Event due_{Event::Reset::Automatic};
    ImportReplacement wait_ = REPLACE_IMPORT(WaitForSingleObject, [this](auto real, HANDLE stop, DWORD time) {
        if (time != period_)
            return real(stop, time);

        idle_.set();
        const HANDLE events[] = {stop, due_.get()};
        const DWORD result = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        // A thread that is started after this one must not pass for idle before it is.
        if (result == WAIT_OBJECT_0)
            idle_.reset();
        return result == WAIT_OBJECT_0 + 1 ? DWORD{WAIT_TIMEOUT} : result;
    });
};
