#pragma once

#include "foundation/ComTrace.h"
#include "foundation/text/Concat.h"

#include <string_view>

/// What a line of each level begins with.
struct LevelWords
{
    const wchar_t* information = L"INFO ";
    const wchar_t* warning = L"WARNING ";
    const wchar_t* error = L"ERROR ";
};

/// Writes the trace lines of one component: level word, component name, a blank and the message.
/// A message is any number of parts that Concat() takes. Tracing never throws, so a destructor may trace.
class Tracer
{
public:
    constexpr explicit Tracer(std::wstring_view component, LevelWords words = {})
        : component_(component), words_(words)
    {
    }

    void info(const auto&... parts) const noexcept { write(TraceLevel::Information, {parts...}); }
    void warning(const auto&... parts) const noexcept { write(TraceLevel::Warning, {parts...}); }
    void error(const auto&... parts) const noexcept { write(TraceLevel::Error, {parts...}); }

    /// Traces an error and answers false.
    bool fail(const auto&... parts) const noexcept
    {
        error(parts...);
        return false;
    }

    /// Runs `action` where no exception may pass. False, with an error line, when it threw.
    bool guard(auto&& action) const noexcept
    {
        try
        {
            action();
            return true;
        }
        catch (...)
        {
            traceCurrentException();
            return false;
        }
    }

private:
    void write(TraceLevel level, std::initializer_list<TextPart> parts) const noexcept;
    void traceCurrentException() const noexcept;

    std::wstring_view component_;
    LevelWords words_;
};
