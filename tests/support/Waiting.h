#pragma once

#include "foundation/system/Event.h"

#include <functional>

/// How long a test waits for what is bound to happen. Only a failing test ever takes this long.
inline constexpr DWORD Patience = 30'000;

/// Waits for a condition that no event announces. False when it has not come true in time.
[[nodiscard]] inline bool Eventually(const std::function<bool()>& condition)
{
    const ULONGLONG deadline = GetTickCount64() + Patience;
    while (!condition())
    {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(2);
    }
    return true;
}

/// Holds a thread of the library at a chosen point until the test lets it go on.
class Gate
{
public:
    /// For the thread that is to be held.
    void pass() const
    {
        reached_.set();
        open_.wait(Patience);
    }

    [[nodiscard]] bool waitUntilReached() const { return reached_.wait(Patience); }
    void open() const { open_.set(); }

private:
    Event reached_;
    Event open_;
};
