/*
 * Keeps per-process byte counts in a named shared memory block that cooperating processes rewrite
 * as a whole. Each operation takes the thread lock and then goes through changePool(), which under
 * the named mutex copies the table into a map, lets the caller's function edit the map, and writes
 * it back. attach() must come first: before it, and after detach(), changes fail.
 */
#include "jobs/cache/ChunkManager.h"

#include "foundation/Tracer.h"
#include "foundation/system/Machine.h"
#include "foundation/text/Text.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr Tracer Log{L"Chunk manager"};

constexpr auto PoolName = L"DorvaneTransportCachePool";
constexpr auto PoolMutexName = L"DorvaneTransportReservedPoolMutex";

// Other processes rely on this layout, and on entries in ascending order of their process ids.
#pragma pack(push, 1)
struct Entry
{
    uint32_t processId;
    int64_t bytes;
};

// The count takes 4 bytes and the rest holds whole 12-byte entries: a block of 4096 bytes, for
// instance, would hold (4096 - 4) / 12 = 341.
constexpr uint32_t Capacity = (SharedMemoryBlock::Size - sizeof(uint32_t)) / sizeof(Entry);

struct Table
{
    uint32_t count;
    Entry entries[Capacity];
};
#pragma pack(pop)

static_assert(sizeof(Entry) == 12 && offsetof(Table, entries) == 4 &&
              sizeof(Table) <= SharedMemoryBlock::Size);

bool ReportNoAccess()
{
    return Log.fail(L"Could not access chunk pool. ", LastErrorText());
}
} // namespace

bool ChunkManager::attach()
{
    const ScopedCriticalSection lock(lock_);
    if (!block_.create(PoolName))
    {
        mutex_.reset();
        return Log.fail(L"Could not create shared memory object ", PoolName, L". ", LastErrorText());
    }

    mutex_.emplace(PoolMutexName);
    // Assigning 0 also resets an entry that an ended process with the same id left behind.
    changePool([](Pool& pool) { pool[GetCurrentProcessId()] = 0; });
    return true;
}

bool ChunkManager::addReservation(int64_t delta)
{
    const ScopedCriticalSection lock(lock_);
    // A negative delta gives bytes back: 2000 with a delta of -500 becomes 1500.
    const auto add = [delta](Pool& pool) {
        // Any process may have written any number, so the sum wraps around instead of overflowing.
        if (const auto own = pool.find(GetCurrentProcessId()); own != pool.end())
            own->second =
                static_cast<int64_t>(static_cast<uint64_t>(own->second) + static_cast<uint64_t>(delta));
    };
    return changePool(add) || ReportNoAccess();
}

void ChunkManager::detach()
{
    const ScopedCriticalSection lock(lock_);
    if (!changePool([](Pool& pool) { pool.erase(GetCurrentProcessId()); }))
        ReportNoAccess();

    mutex_.reset();
    block_.close();
}

bool ChunkManager::changePool(const std::function<void(Pool&)>& change)
{
    if (!mutex_)
    {
        // Callers log the thread's last error, so one is set here, where no system call has
        // failed.
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }

    const NamedMutex::Lock lock(*mutex_);
    if (!lock.isHeld())
        return false;

    // Reading, editing and writing share one hold of the mutex; otherwise a change that another
    // process makes in between would be lost.
    Pool pool = readPool();
    std::erase_if(pool, [](const auto& entry) { return !IsProcessRunning(entry.first); });
    change(pool);
    writePool(pool);
    return true;
}

ChunkManager::Pool ChunkManager::readPool() const
{
    Table table{};
    std::memcpy(&table, block_.bytes().data(), sizeof table);

    Pool pool;
    // The count comes from shared memory, so it is capped before it can lead past the array.
    for (const Entry& entry : std::span(table.entries, std::min(uint32_t{table.count}, Capacity)))
        pool[DWORD{entry.processId}] = entry.bytes;
    return pool;
}

void ChunkManager::writePool(const Pool& pool) const
{
    // Starts zeroed, so that slots past the count carry no old entries. The map's order yields the
    // ascending ids.
    Table table{};
    for (const auto& [processId, bytes] : pool)
    {
        if (table.count < Capacity)
            table.entries[table.count++] = {processId, bytes};
        else
            Log.error(L"No room in the chunk pool for process ", processId);
    }
    std::memcpy(block_.bytes().data(), &table, sizeof table);
}
