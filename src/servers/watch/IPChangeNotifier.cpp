#include "servers/watch/IPChangeNotifier.h"

#include "foundation/Tracer.h"
#include "foundation/text/Text.h"

#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <array>
#include <bit>

namespace
{
constexpr Tracer Log{L"IPChangeNotifier"};

constexpr DWORD CancelMilliseconds = 5000;

bool Failed(const wchar_t* function, DWORD error)
{
    return Log.fail(function, L" failed. Error ", error, L' ', GetErrorText(error));
}

struct LibraryCloser
{
    void operator()(HMODULE library) const { FreeLibrary(library); }
};

/// Calls a function of the IP Helper that not every Windows has. Its absence is no error.
template <class Function>
DWORD CallIfPresent(const char* name, auto... arguments)
{
    const UniqueResource<HMODULE, LibraryCloser> library(LoadLibraryW(L"Iphlpapi.dll"));
    const FARPROC function = library ? GetProcAddress(library.get(), name) : nullptr;
    return function ? std::bit_cast<Function*>(function)(arguments...) : NO_ERROR;
}

void WINAPI InterfaceChanged(void* context, MIB_IPINTERFACE_ROW* row, MIB_NOTIFICATION_TYPE /*type*/)
{
    if (context && row)
        static_cast<const IPChangeNotifier*>(context)->OnInterfaceChange();
}

/// A request to be told of the next change of the address table or the routing table.
class TableWatch
{
public:
    using Request = DWORD (*)(HANDLE*, OVERLAPPED*);

    TableWatch(const wchar_t* name, Request request) : name_(name), request_(request)
    {
        record_.hEvent = changed_.get();
    }
    TableWatch(const TableWatch&) = delete;
    TableWatch& operator=(const TableWatch&) = delete;

    /// The system writes to the record and sets the event when the request ends, also by being cancelled.
    ~TableWatch()
    {
        if (armed_ && CancelIPChangeNotify(&record_) && !HasOverlappedIoCompleted(&record_))
            changed_.wait(CancelMilliseconds);
    }

    [[nodiscard]] bool arm()
    {
        // "Pending" may come as the result or as the last error, and an earlier call's must not count.
        WSASetLastError(NO_ERROR);
        const DWORD result = request_(&handle_, &record_);
        armed_ = result == NO_ERROR || result == ERROR_IO_PENDING || WSAGetLastError() == WSA_IO_PENDING;
        return armed_ || Failed(name_, result);
    }

    HANDLE event() const { return changed_.get(); }

private:
    const wchar_t* name_;
    Request request_;
    Event changed_{Event::Reset::Automatic};
    OVERLAPPED record_{};
    HANDLE handle_ = nullptr; ///< The system's own; it must not be closed.
    bool armed_ = false;
};
} // namespace

bool IPChangeNotifier::start(DWORD notifyThreadId)
{
    if (thread_.isStarted())
        return true;

    notifyThreadId_ = notifyThreadId;
    return thread_.start([this](const Event& terminate) { ThreadProc(terminate); });
}

void IPChangeNotifier::Close()
{
    thread_.stop();
    if (const HANDLE registration = std::exchange(interfaceChangeHandle_, nullptr))
        CallIfPresent<decltype(CancelMibChangeNotify2)>("CancelMibChangeNotify2", registration);
}

void IPChangeNotifier::OnInterfaceChange() const
{
    Log.info(L"send WM_IPINTERFACE_CHANGE to notification thread");
    post(WM_IPINTERFACE_CHANGE);
}

void IPChangeNotifier::ThreadProc(const Event& terminate)
{
    TableWatch addresses(L"NotifyAddrChange", [](auto... request) { return NotifyAddrChange(request...); });
    TableWatch routes(L"NotifyRouteChange", [](auto... request) { return NotifyRouteChange(request...); });
    if (!addresses.arm() || !routes.arm())
        return;
    watchInterfaces();

    const std::array events{terminate.get(), addresses.event(), routes.event()};
    for (bool running = true; running;)
    {
        switch (WaitForMultipleObjects(DWORD{events.size()}, events.data(), FALSE, INFINITE))
        {
        case WAIT_OBJECT_0:
            Log.info(L"TerminateEvent has been set, break thread loop");
            running = false;
            break;
        case WAIT_OBJECT_0 + 1:
            Log.info(L"send addresses to interfaces table maps change to notification thread");
            post(WM_IPADDRESS_CHANGE);
            running = addresses.arm();
            break;
        case WAIT_OBJECT_0 + 2:
            Log.info(L"send routing table change to notification thread");
            post(WM_IPROUTE_CHANGE);
            running = routes.arm();
            break;
        default:
            break;
        }
    }
}

void IPChangeNotifier::watchInterfaces()
{
    constexpr BOOLEAN InitialNotification = FALSE;
    const DWORD error = CallIfPresent<decltype(NotifyIpInterfaceChange)>(
        "NotifyIpInterfaceChange", ADDRESS_FAMILY{AF_UNSPEC}, InterfaceChanged, this, InitialNotification,
        &interfaceChangeHandle_);
    if (error != NO_ERROR)
        Failed(L"NotifyIpInterfaceChange", error);
}

void IPChangeNotifier::post(UINT message) const
{
    PostThreadMessageW(notifyThreadId_, message, 0, 0);
}
