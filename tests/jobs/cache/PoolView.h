#pragma once

#include "foundation/system/NamedMutex.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

/// The reservation pool as any other program sees it: by its names and offsets.
class PoolView
{
public:
    using Entries = std::vector<std::pair<DWORD, int64_t>>;

    /// `size` counts only when nobody has made the block yet.
    explicit PoolView(DWORD size = 4096)
        : mapping_(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                      L"DorvaneTransportCachePool"))
    {
    }

    static Entries onlyThisProcess(int64_t bytes) { return {{GetCurrentProcessId(), bytes}}; }

    Entries entries() const
    {
        const NamedMutex::Lock lock(mutex);
        Entries found;
        for (size_t index = 0; index < read<uint32_t>(0); ++index)
            found.emplace_back(read<DWORD>(4 + 12 * index), read<int64_t>(8 + 12 * index));
        return found;
    }

    void setCount(uint32_t count) const { std::memcpy(view_.get(), &count, sizeof count); }

    const NamedMutex mutex{L"DorvaneTransportReservedPoolMutex"};

private:
    template <class T>
    T read(size_t offset) const
    {
        T value;
        std::memcpy(&value, static_cast<const char*>(view_.get()) + offset, sizeof value);
        return value;
    }

    UniqueHandle mapping_;
    std::shared_ptr<void> view_{MapViewOfFile(mapping_.get(), FILE_MAP_WRITE, 0, 0, 0), UnmapViewOfFile};
};
