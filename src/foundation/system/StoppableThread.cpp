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
    if (isRunning())
        return true;

    stop_.reset();
    return thread_.start([this, body = std::move(body)] { body(stop_); });
}

bool StoppableThread::startPeriodic(DWORD milliseconds, std::function<void()> round)
{
    return start([milliseconds, round = std::move(round)](const Event& stop) {
        while (WaitForSingleObject(stop.get(), milliseconds) == WAIT_TIMEOUT)
            Log.guard(round);
    });
}

void StoppableThread::stop()
{
    stop_.set();
    thread_.join();
}
