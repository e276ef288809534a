#pragma once

#include "foundation/system/Handle.h"
#include "foundation/time/UnixTime.h"

#include <cstdint>
#include <string>

/// A directory search. Without a current entry, its name is empty and all its numbers are 0.
class FileFind
{
public:
    /// Ends an earlier search. True when the pattern has a match, which becomes the current entry.
    bool FindFirst(const std::wstring& pattern);
    bool FindNext();
    void Close();

    /// After FindFirst() or FindNext() answered false: the system's reason.
    DWORD GetError() const { return error_; }
    /// After FindFirst() or FindNext() answered false: no entry is left, and the listing did not break off.
    bool ReachedEnd() const;

    std::wstring GetFileName() const { return entry_.cFileName; }
    /// The short name by which the entry can be opened too; empty when it has none.
    std::wstring GetShortName() const { return entry_.cAlternateFileName; }
    uint64_t GetSize() const { return uint64_t{entry_.nFileSizeHigh} << 32 | entry_.nFileSizeLow; }
    UnixTime GetCreationTime() const { return timeOf(entry_.ftCreationTime); }
    UnixTime GetLastAccessTime() const { return timeOf(entry_.ftLastAccessTime); }
    UnixTime GetLastWriteTime() const { return timeOf(entry_.ftLastWriteTime); }

    /// True when the entry has at least one of the attributes.
    bool MatchesAttributes(DWORD mask) const { return (entry_.dwFileAttributes & mask) != 0; }
    bool IsDirectory() const { return MatchesAttributes(FILE_ATTRIBUTE_DIRECTORY); }
    bool IsDots() const;

private:
    UnixTime timeOf(const FILETIME& time) const { return search_ ? ToUnixTime(time) : 0; }
    bool stop();

    UniqueSearch search_;
    WIN32_FIND_DATAW entry_{};
    DWORD error_ = ERROR_SUCCESS;
};
