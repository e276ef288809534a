#pragma once

#include "support/ImportReplacement.h"
#include "support/Waiting.h"

/// Takes over the wait for the network to settle, so that its ten seconds are over when the test says so and
/// at no other time. Make it before the watch starts, and stop the watch before it goes.
class Settling
{
public:
    /// Waits until the ten seconds have begun, or begun anew, this many times in all.
    [[nodiscard]] bool hasBegun(int times) const
    {
        return Eventually([&] { return begun_ >= times; });
    }

    /// Ends the ten seconds, and returns when the library waits for the next change again.
    [[nodiscard]] bool end()
    {
        idle_.reset();
        over_.set();
        return idle_.wait(Patience);
    }

private:
    DWORD wait(const auto& real, const HANDLE* events, DWORD time)
    {
        if (time != 10'000)
        {
            if (std::exchange(timedOut_, false) && time == INFINITE)
                idle_.set();
            return real(2, events, FALSE, time);
        }

        ++begun_;
        const HANDLE extended[] = {events[0], events[1], over_.get()};
        const DWORD result = real(3, extended, FALSE, INFINITE);
        timedOut_ = result == WAIT_OBJECT_0 + 2;
        return timedOut_ ? DWORD{WAIT_TIMEOUT} : result;
    }

    static inline thread_local bool timedOut_ = false;
    std::atomic<int> begun_ = 0;
    Event over_{Event::Reset::Automatic};
    Event idle_;
    ImportReplacement wait_ = REPLACE_IMPORT(
        WaitForMultipleObjects, [this](auto real, DWORD count, const HANDLE* events, BOOL all, DWORD time) {
            return count == 2 && !all ? wait(real, events, time) : real(count, events, all, time);
        });
};
