#include "foundation/time/Stopwatch.h"

#include <windows.h>

#include <algorithm>

namespace
{
int64_t Microseconds()
{
    static const int64_t frequency = [] {
        LARGE_INTEGER value{};
        return QueryPerformanceFrequency(&value) ? value.QuadPart : 0;
    }();
    if (frequency == 0)
        return int64_t{GetTickCount()} * 1000;

    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // Whole seconds are split off first, or the product would overflow after some days of uptime.
    return counter.QuadPart / frequency * 1'000'000 + counter.QuadPart % frequency * 1'000'000 / frequency;
}
} // namespace

void Stopwatch::Start()
{
    start_ = Microseconds();
}

int64_t Stopwatch::Stop() const
{
    return std::max<int64_t>(Microseconds() - start_, 0);
}
