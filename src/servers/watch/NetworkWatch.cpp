#include "servers/watch/NetworkWatch.h"

#include "foundation/Tracer.h"
#include "foundation/text/Text.h"

#include <array>

namespace
{
constexpr Tracer Log{L"ConnectionTester"};

constexpr UINT WM_STOP_MESSAGE_LOOP = WM_USER + 100;
constexpr DWORD SettlingMilliseconds = 10'000;
} // namespace

void NetworkWatch::start()
{
    if (!waiter_.start([this](const Event& terminate) { ipChangeThread(terminate); }) ||
        !startMessageLoop() || !notifier_.start(messageThreadId_))
        Log.error(L"Could not start watching the network. ", LastErrorText());
}

void NetworkWatch::stop()
{
    notifier_.Close();
    waiter_.stop();

    if (messageThread_.isStarted())
        PostThreadMessageW(messageThreadId_, WM_STOP_MESSAGE_LOOP, 0, 0);
    messageThread_.stop();
    ipChangedEvent_.reset();
}

bool NetworkWatch::startMessageLoop()
{
    if (messageThread_.isStarted())
        return true;

    // A thread has no queue until it first looks for a message, and what is posted before that is lost.
    const bool started = messageThread_.start([this](const Event&) {
        MSG message{};
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        messageThreadId_ = GetCurrentThreadId();
        queueExists_.set();
        messageLoop();
    });
    return started && queueExists_.wait();
}

void NetworkWatch::messageLoop() const
{
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0 && message.message != WM_STOP_MESSAGE_LOOP)
    {
        if (message.message >= WM_IPINTERFACE_CHANGE && message.message <= WM_IPROUTE_CHANGE)
        {
            MSG further{};
            while (PeekMessageW(&further, nullptr, WM_IPINTERFACE_CHANGE, WM_IPROUTE_CHANGE, PM_REMOVE))
                continue;
            ipChangedEvent_.set();
        }
        DispatchMessageW(&message);
    }
}

void NetworkWatch::ipChangeThread(const Event& terminate) const
{
    const std::array events{terminate.get(), ipChangedEvent_.get()};
    DWORD limit = INFINITE;
    for (;;)
    {
        switch (WaitForMultipleObjects(DWORD{events.size()}, events.data(), FALSE, limit))
        {
        case WAIT_OBJECT_0:
            Log.info(L"TerminateEvent has been set, break thread loop");
            return;
        case WAIT_OBJECT_0 + 1:
            limit = SettlingMilliseconds;
            break;
        case WAIT_TIMEOUT:
            Log.info(L"Something on IP settings was changed, check server availability");
            Log.guard(onSettled_);
            limit = INFINITE;
            break;
        default:
            break;
        }
    }
}
