#include "foundation/Tracer.h"

#include <algorithm>
#include <array>
#include <exception>

namespace
{
const wchar_t* LevelWord(const LevelWords& words, TraceLevel level)
{
    if (level == TraceLevel::Information)
        return words.information;
    return level == TraceLevel::Warning ? words.warning : words.error;
}
} // namespace

void Tracer::write(TraceLevel level, std::initializer_list<TextPart> parts) const noexcept
{
    const ComTrace& trace = ComTrace::getInstance();
    if (!trace.hasCallback())
        return;

    try
    {
        std::wstring line = Concat(LevelWord(words_, level), component_, L' ');
        for (const TextPart& part : parts)
            part.appendTo(line);
        trace.trace(line, level);
    }
    catch (...)
    {
        // A line that cannot be built or delivered is lost; the work that it reports goes on.
    }
}

void Tracer::traceCurrentException() const noexcept
{
    try
    {
        throw;
    }
    catch (const std::exception& exception)
    {
        // The exception may be the lack of memory, so its text is widened on the stack.
        std::array<wchar_t, 200> text{};
        std::ranges::copy(std::string_view(exception.what()).substr(0, text.size() - 1), text.begin());
        error(L"Unexpected exception: ", text.data());
    }
    catch (...)
    {
        error(L"Unexpected exception");
    }
}
