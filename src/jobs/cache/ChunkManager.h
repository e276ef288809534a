#pragma once

#include "foundation/system/CriticalSection.h"
#include "foundation/system/NamedMutex.h"
#include "jobs/cache/SharedMemoryBlock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

/// This process's entry in the table of the disk space that all agent processes have reserved for downloads.
/// Every operation also drops the entries of processes that have ended. Any thread may call it.
class ChunkManager
{
public:
    /// Enters this process with 0 bytes. False when the shared memory cannot be opened.
    [[nodiscard]] bool attach();
    /// Adds to this process's bytes, or gives some back. False when the table cannot be reached.
    bool addReservation(int64_t delta);
    void detach();

private:
    /// The reserved bytes by process id.
    using Pool = std::map<DWORD, int64_t>;

    /// False, with the thread's last error set, when the mutex cannot be taken.
    bool changePool(const std::function<void(Pool&)>& change);
    Pool readPool() const;
    void writePool(const Pool& pool) const;

    /// Keeps the block mapped while a thread works on it.
    CriticalSection lock_;
    std::optional<NamedMutex> mutex_;
    SharedMemoryBlock block_;
};
