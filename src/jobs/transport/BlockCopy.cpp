#include "jobs/transport/BlockCopy.h"

#include <algorithm>
#include <vector>

BlockCopyResult CopyBlocks(const JobControl& control, const BlockCopyPlan& plan, const BlockReader& read,
                           const BlockWriter& write)
{
    using enum BlockCopyResult::End;

    const uint64_t length = plan.length.value_or(UINT64_MAX);
    std::vector<char> block(std::min<uint64_t>(plan.blockSize, length));
    uint64_t copied = 0;
    while (copied < length)
    {
        if (!control.waitWhileSuspended())
            return {Cancelled, copied};
        if (plan.throttle)
            plan.throttle->StartChunk();

        const std::optional<size_t> count = read(block);
        // A cancel closes the connection, which can look like the end of the data.
        if (count.value_or(0) == 0 && !control.isActive())
            return {Cancelled, copied};
        if (!count)
            return {ReadFailed, copied};
        if (*count == 0)
            return {plan.length ? TooShort : Complete, copied};
        if (!write({block.data(), *count}))
            return {WriteFailed, copied};

        copied += *count;
        if (plan.progress)
            *plan.progress += *count;
        if (plan.throttle)
            plan.throttle->Pause();
    }
    return {copied == length ? Complete : TooLong, copied};
}

void NoteFailedWrite(ComJobMonitor& monitor)
{
    if (const DWORD error = GetLastError(); error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        monitor.errorCode = JobErrorCode::DiskSpace;
}

bool WriteDownloadBlock(WriteLocalEntity& writer, std::string_view block, ComJobMonitor& monitor)
{
    if (writer.Write(block))
        return true;

    NoteFailedWrite(monitor);
    return false;
}
