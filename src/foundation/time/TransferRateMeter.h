#pragma once

#include "foundation/time/Stopwatch.h"

/// Measures the rate of one transfer, from the moment it is made.
class TransferRateMeter
{
public:
    TransferRateMeter() { stopwatch_.Start(); }

    /// Whole Kbit/s; 0 when no time has passed.
    double StopAndComputeRate(uint64_t bytes) const
    {
        const auto microseconds = static_cast<uint64_t>(stopwatch_.Stop());
        const uint64_t rate = microseconds == 0 ? 0 : bytes * 8'000'000 / microseconds / 1024;
        return static_cast<double>(rate);
    }

private:
    Stopwatch stopwatch_;
};
