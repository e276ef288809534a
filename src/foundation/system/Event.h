#pragma once

#include "foundation/system/Handle.h"

#include <system_error>

/// An unnamed event that starts out not set. Making one throws when the system has no handle left.
class Event
{
public:
    enum class Reset
    {
        Manual,
        Automatic,
    };

    explicit Event(Reset mode = Reset::Manual)
        : handle_(CreateEventW(nullptr, mode == Reset::Manual, FALSE, nullptr))
    {
        if (!handle_)
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateEvent");
    }

    void set() const { SetEvent(get()); }
    void reset() const { ResetEvent(get()); }

    /// True when the event was set in time.
    bool wait(DWORD milliseconds = INFINITE) const
    {
        return WaitForSingleObject(get(), milliseconds) == WAIT_OBJECT_0;
    }

    HANDLE get() const { return handle_.get(); }

private:
    UniqueHandle handle_;
};
