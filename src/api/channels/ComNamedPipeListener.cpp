#include "api/channels/ComNamedPipeListener.h"

#include "api/channels/OverlappedCall.h"
#include "foundation/Tracer.h"
#include "foundation/text/Text.h"

#include <array>

namespace
{
constexpr Tracer Log{L"ComNamedPipeListener"};

constexpr auto PipeName = L"\\\\.\\pipe\\VellService";
constexpr DWORD MaxMessageSize = 2048;

struct PipeInstanceCloser
{
    void operator()(HANDLE pipe) const
    {
        // A child process may have inherited the handle, and would keep the instance open to clients.
        DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
    }
};

using PipeInstance = UniqueResource<HANDLE, PipeInstanceCloser>;

/// Waits for the end of a call that has answered `succeeded`. Answers 0 or its error.
DWORD Finish(BOOL succeeded, HANDLE pipe, OverlappedCall& call, const Event& stop, DWORD& length)
{
    if (!succeeded)
    {
        if (const DWORD error = GetLastError(); error != ERROR_IO_PENDING)
            return error;
        call.wait(pipe, stop);
    }
    return GetOverlappedResult(pipe, call.get(), &length, FALSE) ? ERROR_SUCCESS : GetLastError();
}

PipeInstance CreateInstance()
{
    // Without an access list, the processes of every user may write to the service.
    SECURITY_DESCRIPTOR descriptor{};
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, TRUE};

    return PipeInstance(CreateNamedPipeW(PipeName, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                         PIPE_UNLIMITED_INSTANCES, MaxMessageSize, MaxMessageSize, 0,
                                         &attributes));
}

/// A new instance with its client. None after a stop, or after a failure, which is traced.
PipeInstance CreateAndConnect(const Event& stop)
{
    PipeInstance pipe = CreateInstance();
    if (!pipe)
    {
        Log.error(L"CreateNamedPipe failed for ", PipeName, L". ", LastErrorText());
        return {};
    }

    OverlappedCall call;
    DWORD unused = 0;
    const DWORD error = Finish(ConnectNamedPipe(pipe.get(), call.get()), pipe.get(), call, stop, unused);
    if (stop.wait(0))
        return {};

    // A quick client is there before the wait begins, or has even left again. Its messages are still to be
    // read.
    if (error == ERROR_SUCCESS || error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA)
        return pipe;

    Log.error(L"ConnectNamedPipe failed for ", PipeName, L". ", GetErrorText(error));
    return {};
}
} // namespace

ComNamedPipeListener& ComNamedPipeListener::getInstance()
{
    static ComNamedPipeListener instance;
    return instance;
}

bool ComNamedPipeListener::listen(PipeReceiveCallback callback)
{
    callback_ = callback;

    // A callback that asks finds its listener running; the shutdown may hold the lock and wait for it.
    if (thread_.runsHere())
        return true;

    const ScopedCriticalSection lock(startLock_);
    if (!thread_.start([this](const Event& stop) { threadProc(stop); }))
        return Log.fail(L"Could not start the listener thread. ", LastErrorText());
    return true;
}

void ComNamedPipeListener::stopListening()
{
    const ScopedCriticalSection lock(startLock_);
    thread_.stop();
}

void ComNamedPipeListener::threadProc(const Event& stop)
{
    while (!stop.wait(0))
    {
        const PipeInstance pipe = CreateAndConnect(stop);
        if (!pipe)
            return;

        readMessages(pipe.get(), stop);
    }
}

void ComNamedPipeListener::readMessages(HANDLE pipe, const Event& stop) const
{
    std::array<char, MaxMessageSize> buffer{};
    bool dropping = false;
    for (;;)
    {
        OverlappedCall call;
        DWORD length = 0;
        const DWORD error = Finish(ReadFile(pipe, buffer.data(), MaxMessageSize, nullptr, call.get()), pipe,
                                   call, stop, length);
        if (stop.wait(0) || (error != ERROR_SUCCESS && error != ERROR_MORE_DATA))
            return;

        // The last piece of a long message is read like a whole one, and must not be taken for that.
        if (std::exchange(dropping, error == ERROR_MORE_DATA))
            continue;

        if (dropping)
            Log.error(L"Dropped a message of more than ", MaxMessageSize, L" bytes from ", PipeName);
        else if (const PipeReceiveCallback callback = callback_)
            callback(buffer.data(), length);
    }
}
