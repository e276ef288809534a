#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

/// The line from a depot to the agent: it counts what passes, and can be made to break or to trickle.
class Line
{
public:
    /// From now on this many more bytes pass, and then every transfer breaks off.
    void breakOffAfter(uint64_t bytes) { breakAt_ = sent_ + bytes; }
    /// From now on this many more bytes pass freely, and then 100 KB in a second. The line never stalls,
    /// because under Wine no cancel ends a read that is stalled.
    void trickleAfter(uint64_t bytes) { trickleAt_ = sent_ + bytes; }
    void recover() { breakAt_ = trickleAt_ = UINT64_MAX; }

    uint64_t bytesSent() const { return sent_; }
    /// Whether the last breakOffAfter() has set in.
    bool isBroken() const { return sent_ >= breakAt_; }
    /// Whether the last trickleAfter() has set in.
    bool isTrickling() const { return sent_ > trickleAt_; }

    /// For the depot: hands `data` to `send` in pieces, at the line's pace. False when the line breaks or a
    /// piece is refused.
    bool carry(std::string_view data, const std::function<bool(std::string_view)>& send);

private:
    std::atomic<uint64_t> sent_ = 0;
    std::atomic<uint64_t> breakAt_ = UINT64_MAX;
    std::atomic<uint64_t> trickleAt_ = UINT64_MAX;
};
