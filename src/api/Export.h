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

/// Where an export writes its entry line. With the check first, a call refused before initialisation leaves
/// the error line alone. Each export keeps the order that it has always had, since hosts read these lines.
enum class EntryLine
{
    BeforeCheck,
    AfterCheck,
};

/// The frame of an export: the entry line and the initialised check, in the order given, and the body.
template <class Body, class Result = std::invoke_result_t<Body>>
Result RunExport(const wchar_t* name, EntryLine entry, Body body) noexcept
{
    if (entry == EntryLine::BeforeCheck)
        TraceEntry(name);
    if (!CheckInitialized())
        return Result();
    if (entry == EntryLine::AfterCheck)
        TraceEntry(name);
    return Guarded(body);
}
