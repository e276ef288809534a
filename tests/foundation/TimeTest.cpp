#include "foundation/time/TransferRateMeter.h"
#include "foundation/time/TransferThrottle.h"
#include "foundation/time/UnixTime.h"
#include "support/ImportReplacement.h"

#include <gmock/gmock.h>

#include <bit>

namespace
{
using testing::ElementsAre;

TEST(FileTimes, CountWholeSecondsSince1970)
{
    constexpr uint64_t epoch = 116'444'736'000'000'000;
    const FILETIME second = ToFileTime(1);
    EXPECT_EQ(uint64_t{second.dwHighDateTime} << 32 | second.dwLowDateTime, epoch + 10'000'000);
    EXPECT_EQ(ToUnixTime(std::bit_cast<FILETIME>(epoch + 19'999'999)), 1);
    EXPECT_EQ(ToUnixTime(std::bit_cast<FILETIME>(epoch - 19'999'999)), -1);
    EXPECT_EQ(UnixTimeText(1'700'000'000).size(), 25u);
    EXPECT_EQ(UnixTimeText(-1) + UnixTimeText(INT64_MAX), L"");
}

/// A performance counter that moves when told to, on a machine that has been up for years.
class Timing : public testing::Test
{
protected:
    void advance(int64_t microseconds) { ticks_ += microseconds * 10; }

    /// The pauses, in milliseconds, that follow chunks of these durations.
    std::vector<DWORD> pausesAt(int percentage, const std::vector<int64_t>& chunks)
    {
        std::vector<DWORD> pauses;
        const Event cancelled;
        const auto wait = REPLACE_IMPORT(WaitForSingleObject, [&](auto, HANDLE event, DWORD milliseconds) {
            EXPECT_EQ(event, cancelled.get());
            pauses.push_back(milliseconds);
            advance(milliseconds * 1000);
            return WAIT_TIMEOUT;
        });

        TransferThrottle throttle(percentage, cancelled);
        for (const int64_t microseconds : chunks)
        {
            throttle.StartChunk();
            advance(microseconds);
            throttle.Pause();
        }
        return pauses;
    }

private:
    int64_t ticks_ = 1'000'000'000'000'000;
    ImportReplacement frequency_ = REPLACE_IMPORT(QueryPerformanceFrequency, [](auto, LARGE_INTEGER* value) {
        value->QuadPart = 10'000'000;
        return TRUE;
    });
    ImportReplacement counter_ = REPLACE_IMPORT(QueryPerformanceCounter, [this](auto, LARGE_INTEGER* value) {
        value->QuadPart = ticks_;
        return TRUE;
    });
};

TEST_F(Timing, TheThrottlePausesForTheRestOfTheTime)
{
    EXPECT_THAT(pausesAt(25, {10'000, 2'000}), ElementsAre(30, 6));
    EXPECT_THAT(pausesAt(50, {500, 500, 1'200, 900}), ElementsAre(2));
    for (const int unthrottled : {-5, 0, 100, 150})
        EXPECT_THAT(pausesAt(unthrottled, {1'000'000}), ElementsAre()) << unthrottled;
}

TEST_F(Timing, TheRateIsInWholeKilobitsASecond)
{
    const TransferRateMeter meter;
    EXPECT_EQ(meter.StopAndComputeRate(1000), 0);
    advance(2'000'000);
    EXPECT_EQ(meter.StopAndComputeRate(256'100), 1000);
    EXPECT_EQ(meter.StopAndComputeRate(uint64_t{1} << 36), 1 << 28);
    advance(-3'000'000);
    EXPECT_EQ(meter.StopAndComputeRate(1000), 0);
}
} // namespace
