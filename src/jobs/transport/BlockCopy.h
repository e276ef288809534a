#pragma once

#include "foundation/files/WriteLocalEntity.h"
#include "foundation/time/TransferThrottle.h"
#include "jobs/ComJobMonitor.h"
#include "jobs/JobControl.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

/// Fills the start of a block. The number of bytes, which is 0 at the end; none when the read failed.
using BlockReader = std::function<std::optional<size_t>(std::span<char> block)>;
/// False unless the whole block was taken.
using BlockWriter = std::function<bool(std::string_view block)>;

struct BlockCopyPlan
{
    size_t blockSize = 0;
    /// The copy stops here. Without a length it goes on to the end of the source.
    std::optional<uint64_t> length = std::nullopt;
    /// Grows with each block that was written.
    std::atomic<uint64_t>* progress = nullptr;
    TransferThrottle* throttle = nullptr;
};

struct BlockCopyResult
{
    enum class End
    {
        Complete,
        Cancelled,
        ReadFailed,
        WriteFailed,
        TooShort, ///< The source ended before its length.
        TooLong,  ///< The last block went past the length: the source has changed.
    };

    End end;
    uint64_t copied;

    bool isComplete() const { return end == End::Complete; }
};

/// The block loop of every transfer. It holds one block in memory, and between blocks it waits while the job
/// is suspended and stops once it is cancelled. The thread's last error stays that of the failed call.
[[nodiscard]] BlockCopyResult CopyBlocks(const JobControl& control, const BlockCopyPlan& plan,
                                         const BlockReader& read, const BlockWriter& write);

/// After a failed write into a local file: a disk that is full gives the job the code for too little room.
void NoteFailedWrite(ComJobMonitor& monitor);

/// The writer of every block loop that downloads into a local file. The thread's last error stays the
/// system's reason for a failure.
[[nodiscard]] bool WriteDownloadBlock(WriteLocalEntity& writer, std::string_view block,
                                      ComJobMonitor& monitor);
