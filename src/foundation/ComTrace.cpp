#include "foundation/ComTrace.h"

#include <windows.h>

ComTrace& ComTrace::getInstance()
{
    static constinit ComTrace instance;
    return instance;
}

void ComTrace::trace(const std::wstring& line, TraceLevel level) const
{
    const TraceCallback callback = callback_;
    if (!callback || level > TraceLevel::Error)
        return;

    const DWORD error = GetLastError();
    callback(static_cast<int32_t>(level), line.c_str(), static_cast<uint32_t>(line.size()));
    SetLastError(error);
}
