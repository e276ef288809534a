#include "foundation/time/TransferThrottle.h"

namespace
{
constexpr int64_t Unthrottled = 100;
}

TransferThrottle::TransferThrottle(int64_t percentage, const Event& cancelled)
    : percentage_(percentage >= 1 && percentage < Unthrottled ? percentage : Unthrottled),
      cancelled_(cancelled)
{
    StartChunk();
}

void TransferThrottle::StartChunk()
{
    if (percentage_ != Unthrottled)
        chunk_.Start();
}

void TransferThrottle::Pause()
{
    if (percentage_ == Unthrottled)
        return;

    unpaidMicroseconds_ += chunk_.Stop();
    const int64_t pauseMicroseconds = (Unthrottled - percentage_) * unpaidMicroseconds_ / percentage_;
    if (pauseMicroseconds <= 1000)
        return;

    cancelled_.wait(static_cast<DWORD>(pauseMicroseconds / 1000));
    unpaidMicroseconds_ = 0;
}
