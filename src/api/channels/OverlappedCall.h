#pragma once

#include "foundation/system/Event.h"

/// One call on a pipe or socket that a stop event can end, however silent the other side stays.
class OverlappedCall
{
public:
    OverlappedCall() { overlapped_.hEvent = done_.get(); }
    OverlappedCall(const OverlappedCall&) = delete;
    OverlappedCall& operator=(const OverlappedCall&) = delete;

    OVERLAPPED* get() { return &overlapped_; }

    /// For a call that is pending: cancels it should `stop` come first. Either way the system is done with
    /// the call's buffers afterwards, and its result can be fetched.
    void wait(HANDLE handle, const Event& stop);

private:
    Event done_;
    OVERLAPPED overlapped_{};
};
