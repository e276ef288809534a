#pragma once

#include "DorAgentComDll.h"
#include "foundation/Tracer.h"

#include <type_traits>

// The frame of the exported functions. The failure result of every export is its type's zero.

inline constexpr Tracer ApiLog{L""};

void SetInitialized(bool initialized);
bool IsInitialized();
/// False, with an error line, while the library is not initialised.
bool CheckInitialized();

/// False, with an error line, for a pointer that is NULL.
bool Require(const void* pointer, const wchar_t* what);

inline void TraceEntry(const wchar_t* name)
{
    ApiLog.info(name, L" calling");
}

/// Runs the body of an export, and lets no exception reach the host.
template <class Body, class Result = std::invoke_result_t<Body>>
Result Guarded(Body body) noexcept
{
    if constexpr (std::is_void_v<Result>)
    {
        ApiLog.guard(body);
    }
    else
    {
        Result result{};
        ApiLog.guard([&] { result = body(); });
        return result;
    }
}

/// The entry line, the initialised check, and the body.
template <class Body, class Result = std::invoke_result_t<Body>>
Result TraceThenCheck(const wchar_t* name, Body body) noexcept
{
    TraceEntry(name);
    return CheckInitialized() ? Guarded(body) : Result();
}

/// The initialised check, the entry line, and the body.
template <class Body, class Result = std::invoke_result_t<Body>>
Result CheckThenTrace(const wchar_t* name, Body body) noexcept
{
    if (!CheckInitialized())
        return Result();

    TraceEntry(name);
    return Guarded(body);
}
