#include "foundation/system/StoppableThread.h"

#include "foundation/Tracer.h"

namespace
{
constexpr Tracer Log{L"Thread"};
}

StoppableThread::~StoppableThread()
{
    stop_.set();
    thread_.detach();
}

bool StoppableThread::start(std::function<void(const Event& stop)> body)
{
    // Only the body tells that it has returned: its thread may still be ending then, and would serve no more.
    if (!returned_)
        return true;

    thread_.join();
    stop_.reset();
    returned_ = false;
    if (thread_.start([this, body = std::move(body)] { run(body); }))
        return true;

    returned_ = true;
    return false;
}

bool StoppableThread::startPeriodic(DWORD milliseconds, std::function<void()> round)
{
    return start([milliseconds, round = std::move(round)](const Event& stop) {
        while (WaitForSingleObject(stop.get(), milliseconds) == WAIT_TIMEOUT)
            Log.guard(round);
    });
}

void StoppableThread::run(const std::function<void(const Event& stop)>& body)
{
    runner_ = GetCurrentThreadId();
    Log.guard([&] { body(stop_); });
    runner_ = 0;
    returned_ = true;
}

void StoppableThread::stop()
{
    stop_.set();
    thread_.join();
}
