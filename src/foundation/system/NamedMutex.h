#pragma once

#include "foundation/system/Handle.h"

/// A mutex that all processes of the session share. When it cannot be made, every wait for it fails.
class NamedMutex
{
public:
    /// One wait for the mutex. What the wait acquired is released with this object.
    class [[nodiscard]] Lock
    {
    public:
        explicit Lock(const NamedMutex& mutex, DWORD milliseconds = INFINITE)
            : mutex_(mutex.handle_.get()), waitResult_(WaitForSingleObject(mutex_, milliseconds))
        {
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        ~Lock()
        {
            if (isHeld())
                ReleaseMutex(mutex_);
        }

        /// True also when the last owner ended without releasing the mutex.
        bool isHeld() const { return waitResult_ == WAIT_OBJECT_0 || waitResult_ == WAIT_ABANDONED; }
        DWORD waitResult() const { return waitResult_; }

    private:
        HANDLE mutex_;
        DWORD waitResult_;
    };

    explicit NamedMutex(const wchar_t* name) : handle_(CreateMutexW(nullptr, FALSE, name)) {}

private:
    UniqueHandle handle_;
};
