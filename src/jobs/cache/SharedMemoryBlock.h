#pragma once

#include "foundation/system/Handle.h"

#include <cstddef>
#include <span>

/// Named memory that every authenticated user of the session may read and write. A new block is all zero.
class SharedMemoryBlock
{
public:
    /// One page. The system maps no less, so this holds also when another process made the block smaller.
    static constexpr DWORD Size = 4096;

    /// Closes an earlier block, and creates or opens this one. On failure the thread's last error tells why.
    [[nodiscard]] bool create(const wchar_t* name);
    void close();

    /// Empty while closed.
    std::span<std::byte> bytes() const { return {static_cast<std::byte*>(view_.get()), view_ ? Size : 0}; }

private:
    struct ViewCloser
    {
        void operator()(void* view) const { UnmapViewOfFile(view); }
    };

    UniqueHandle mapping_;
    UniqueResource<void*, ViewCloser> view_;
};
