#include "foundation/system/Thread.h"

#include "foundation/Tracer.h"

namespace
{
constexpr Tracer Log{L"Thread"};

using Body = std::function<void()>;

DWORD WINAPI RunBody(void* parameter)
{
    const std::unique_ptr<Body> body(static_cast<Body*>(parameter));
    Log.guard(*body);
    return 0;
}
} // namespace

Thread& Thread::operator=(Thread&& other) noexcept
{
    join();
    handle_ = std::move(other.handle_);
    return *this;
}

bool Thread::start(std::function<void()> body)
{
    join();
    auto parameter = std::make_unique<Body>(std::move(body));
    handle_ = UniqueHandle(CreateThread(nullptr, 0, RunBody, parameter.get(), 0, nullptr));
    if (!handle_)
        return false;

    [[maybe_unused]] const Body* ownedByTheThread = parameter.release();
    return true;
}

void Thread::join()
{
    waitForEnd();
    handle_.reset();
}

bool Thread::waitForEnd(DWORD milliseconds) const
{
    return !handle_ || WaitForSingleObject(handle_.get(), milliseconds) == WAIT_OBJECT_0;
}
