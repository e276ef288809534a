#pragma once

#include "foundation/system/Event.h"
#include "foundation/time/Stopwatch.h"

/// Slows a copy loop down, so that data flows only during a share of the time.
class TransferThrottle
{
public:
    /// A percentage outside 1 to 99 never pauses. A pause ends early once `cancelled` is set.
    TransferThrottle(int64_t percentage, const Event& cancelled);

    void StartChunk();
    /// Pays for the time since StartChunk(). Short chunks add up until they are worth a pause.
    void Pause();

private:
    const int64_t percentage_;
    const Event& cancelled_;
    Stopwatch chunk_;
    int64_t unpaidMicroseconds_ = 0;
};
