#pragma once

#include "DorAgentComDll.h"

#include <atomic>
#include <string>

enum class TraceLevel : int32_t
{
    Information = DOR_TRACE_INFORMATION,
    Warning = DOR_TRACE_WARNING,
    Error = DOR_TRACE_ERROR,
};

/// Hands finished trace lines to the host. It takes no lock and keeps no line for later.
/// Components build their lines with a Tracer.
class ComTrace
{
public:
    static ComTrace& getInstance();

    void setCallback(TraceCallback callback) { callback_ = callback; }
    bool hasCallback() const { return callback_ != nullptr; }

    /// Leaves the thread's last error as it was, whatever the host does. Levels above Error are dropped.
    void trace(const std::wstring& line, TraceLevel level) const;

private:
    std::atomic<TraceCallback> callback_ = nullptr;
};
