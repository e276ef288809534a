#pragma once

#include "foundation/system/Handle.h"

#include <functional>

/// A thread that its owner joins. An exception that leaves the body is traced and ends the thread only.
class Thread
{
public:
    Thread() = default;
    Thread(Thread&&) noexcept = default;
    Thread& operator=(Thread&& other) noexcept;
    ~Thread() { join(); }

    /// False, with the thread's last error set, when the system makes no thread.
    [[nodiscard]] bool start(std::function<void()> body);

    /// Waits until the thread has really ended, and lets go of it. Not to be called by the thread itself.
    void join();
    /// Lets go of the thread without waiting.
    void detach() { handle_.reset(); }

    bool isStarted() const { return static_cast<bool>(handle_); }
    /// True when the thread ends in time, or was never started.
    bool waitForEnd(DWORD milliseconds = INFINITE) const;
    HANDLE get() const { return handle_.get(); }

private:
    UniqueHandle handle_;
};
