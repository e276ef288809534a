#pragma once

#include "support/Waiting.h"

#include <mutex>
#include <string>
#include <vector>

using Messages = std::vector<std::string>;

/// A host's receive callback that keeps what it is given. Each `Number` is another callback.
template <int Number>
class Inbox
{
public:
    static void receive(const char* data, uint32_t length)
    {
        const std::lock_guard lock(mutex_);
        messages_.emplace_back(data, length);
        thread_ = UniqueHandle(OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId()));
    }

    static Messages messages()
    {
        const std::lock_guard lock(mutex_);
        return messages_;
    }

    /// Waits for a message, and answers all that have come by then.
    static Messages upTo(const std::string& last)
    {
        (void)Eventually([&] {
            const Messages all = messages();
            return !all.empty() && all.back() == last;
        });
        return messages();
    }

    /// About the thread that brought the last message.
    static bool threadHasEnded()
    {
        const std::lock_guard lock(mutex_);
        return WaitForSingleObject(thread_.get(), 0) == WAIT_OBJECT_0;
    }

private:
    static inline std::mutex mutex_;
    static inline Messages messages_;
    static inline UniqueHandle thread_;
};

using FirstInbox = Inbox<1>;
using SecondInbox = Inbox<2>;
