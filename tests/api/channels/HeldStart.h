#pragma once

#include "support/ImportReplacement.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

/// Holds the start of a listener, as a slow system would, just before its thread is made: on the thread that
/// has called startsHere(), as long as this lives. Tells when another thread waits for a lock that the held
/// start holds, and keeps a handle of the thread that the start makes.
class HeldStart
{
public:
    static void startsHere() { starter = GetCurrentThreadId(); }

    [[nodiscard]] bool waitUntilReached() const { return gate.waitUntilReached(); }
    [[nodiscard]] bool waitUntilAnotherWaitsForIt() const { return contended.wait(Patience); }
    void open() const { gate.open(); }

    bool threadHasEnded() const { return WaitForSingleObject(started.get(), 0) == WAIT_OBJECT_0; }

    /// Holds `start` in the listener's start, runs `shutdown` meanwhile, and lets the start go on once the
    /// shutdown waits for it. Answers what the two answered.
    std::pair<int32_t, int32_t> shutDownDuring(const std::function<int32_t()>& start,
                                               const std::function<int32_t()>& shutdown) const
    {
        auto starting = std::async(std::launch::async, [&] {
            startsHere();
            return start();
        });
        if (!waitUntilReached())
            ADD_FAILURE() << "The start was not held";

        auto shuttingDown = std::async(std::launch::async, shutdown);
        EXPECT_TRUE(waitUntilAnotherWaitsForIt());
        open();
        const int32_t started = starting.get();
        return {started, shuttingDown.get()};
    }

private:
    static inline std::atomic<DWORD> starter = 0;
    static inline const Gate gate;
    static inline std::atomic<bool> holding = false;
    static inline UniqueHandle started;

    static inline std::mutex mutex;
    static inline std::vector<CRITICAL_SECTION*> held;
    static inline const Event contended{Event::Reset::Manual};

    // A stopped thread's event is made ready again first.
    const ImportReplacement holding_ = REPLACE_IMPORT(ResetEvent, [](auto real, HANDLE event) {
        if (GetCurrentThreadId() == starter)
        {
            holding = true;
            gate.pass();
            holding = false;
        }
        return real(event);
    });
    const ImportReplacement watching_ = REPLACE_IMPORT(CreateThread, [](auto real, auto... arguments) {
        const HANDLE thread = real(arguments...);
        if (GetCurrentThreadId() == starter)
            started = UniqueHandle(OpenThread(SYNCHRONIZE, FALSE, GetThreadId(thread)));
        return thread;
    });
    const ImportReplacement entering_ = REPLACE_IMPORT(EnterCriticalSection, [](auto real, auto section) {
        {
            const std::lock_guard lock(mutex);
            if (GetCurrentThreadId() == starter)
                held.push_back(section);
            else if (holding && std::ranges::find(held, section) != held.end())
                contended.set();
        }
        real(section);
    });
    const ImportReplacement leaving_ = REPLACE_IMPORT(LeaveCriticalSection, [](auto real, auto section) {
        if (GetCurrentThreadId() == starter)
        {
            const std::lock_guard lock(mutex);
            held.erase(std::ranges::find(held, section));
        }
        real(section);
    });
};
