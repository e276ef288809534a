#include "api/channels/OverlappedCall.h"

void OverlappedCall::wait(HANDLE handle, const Event& stop)
{
    const HANDLE events[] = {done_.get(), stop.get()};
    if (WaitForMultipleObjects(ARRAYSIZE(events), events, FALSE, INFINITE) == WAIT_OBJECT_0)
        return;

    CancelIoEx(handle, &overlapped_);
    done_.wait();
}
