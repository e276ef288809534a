#pragma once

#include "DorAgentComDll.h"

#include <atomic>

/// Tells the host that the library has changed a machine environment variable.
class ComNotifier
{
public:
    static ComNotifier& getInstance();

    /// Null removes the callback. Shutting the library down does not.
    void setCallback(ChangeNotifyCallback callback) { callback_ = callback; }

    /// Calls the host on this thread.
    void Notify() const;

private:
    std::atomic<ChangeNotifyCallback> callback_ = nullptr;
};
