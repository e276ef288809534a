#pragma once

#include "foundation/system/StoppableThread.h"

inline constexpr UINT WM_IPINTERFACE_CHANGE = 3036;
inline constexpr UINT WM_IPADDRESS_CHANGE = 3037;
inline constexpr UINT WM_IPROUTE_CHANGE = 3038;

/// Posts a message to a thread for each change of the IP addresses, the routes and the interfaces. When the
/// system refuses to watch addresses or routes, that is traced and both stay unwatched until the next start.
class IPChangeNotifier
{
public:
    /// True also when it is started already.
    [[nodiscard]] bool start(DWORD notifyThreadId);

    /// When it returns, the system holds nothing of ours any more: no record, no event and no callback.
    void Close();

    /// Runs on a thread of the system.
    void OnInterfaceChange() const;

private:
    void ThreadProc(const Event& terminate);
    void watchInterfaces();
    void post(UINT message) const;

    DWORD notifyThreadId_ = 0;
    /// Cancelling it waits for a running callback, which a destructor under the loader lock must not do.
    HANDLE interfaceChangeHandle_ = nullptr;
    StoppableThread thread_;
};
