#pragma once

#include "support/ImportReplacement.h"

#include <mutex>
#include <set>

/// Leaves the threads without events that the constructing thread starts as long as this lives, as on a
/// system that has no handles left: making an event there throws. The library's other threads are spared.
class HandlelessThreads
{
public:
    HandlelessThreads()
    {
        const std::lock_guard lock(mutex);
        threads.clear();
        starter = GetCurrentThreadId();
    }

private:
    static bool isHandleless()
    {
        const std::lock_guard lock(mutex);
        return threads.contains(GetCurrentThreadId());
    }

    static inline std::atomic<DWORD> starter = 0;
    static inline std::mutex mutex;
    static inline std::set<DWORD> threads;

    // A thread is known before it runs.
    const ImportReplacement starting_ =
        REPLACE_IMPORT(CreateThread, [](auto real, auto security, SIZE_T stack, auto routine, void* parameter,
                                        DWORD flags, DWORD* id) {
            if (GetCurrentThreadId() != starter)
                return real(security, stack, routine, parameter, flags, id);
            const HANDLE thread = real(security, stack, routine, parameter, flags | CREATE_SUSPENDED, id);
            if (!thread)
                return thread;
            {
                const std::lock_guard lock(mutex);
                threads.insert(GetThreadId(thread));
            }
            if (!(flags & CREATE_SUSPENDED))
                ResumeThread(thread);
            return thread;
        });
    const ImportReplacement events_ = REPLACE_IMPORT(CreateEventW, [](auto real, auto... arguments) {
        if (!isHandleless())
            return real(arguments...);
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return HANDLE{};
    });
};
