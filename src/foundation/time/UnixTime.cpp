#include "foundation/time/UnixTime.h"

#include <array>
#include <bit>
#include <ctime>

namespace
{
constexpr uint64_t TicksBefore1970 = 116'444'736'000'000'000;
constexpr int64_t TicksPerSecond = 10'000'000;
constexpr UnixTime EndOfYear3000 = 32'535'215'999;
} // namespace

// A depot may send any number as a time, so both directions wrap around instead of overflowing.
UnixTime ToUnixTime(const FILETIME& time)
{
    return static_cast<int64_t>(std::bit_cast<uint64_t>(time) - TicksBefore1970) / TicksPerSecond;
}

FILETIME ToFileTime(UnixTime time)
{
    return std::bit_cast<FILETIME>(static_cast<uint64_t>(time) * TicksPerSecond + TicksBefore1970);
}

UnixTime UnixNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return ToUnixTime(now);
}

std::wstring UnixTimeText(UnixTime time)
{
    // Some runtimes end the process when they are given a time outside their range.
    std::array<wchar_t, 26> text{};
    if (time < 0 || time > EndOfYear3000 || _wctime64_s(text.data(), text.size(), &time) != 0)
        return {};
    return text.data();
}
