#pragma once

#include "foundation/time/UnixTime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// One file or folder of a listing.
struct FileListEntry
{
    std::wstring name; ///< Relative to the listed folder, with either separator.
    uint64_t size = 0;
    UnixTime lastWriteTime = 0;
    bool isDirectory = false;
    std::string sha1; ///< 20 raw bytes, or empty when the lister has none.

    /// Whether the local file has this time and, when the entry has one, this digest. Sizes do not count.
    bool IsUnchanged(const std::wstring& localPath) const;

    /// Names with ".inf" in them come last, so that a package's setup file arrives when the rest is there.
    bool SortsBefore(const FileListEntry& other) const;
};

bool IsInfName(std::wstring_view name);

class FileList : public std::vector<FileListEntry>
{
public:
    using vector::vector;

    void Add(std::wstring name, uint64_t size, UnixTime lastWriteTime, bool isDirectory = false,
             std::string sha1 = {});
    void Sort();

    uint64_t TotalSize() const;
    /// The sizes of the entries less those of the local files. Larger local files can make it negative.
    int64_t BytesMissing(const std::wstring& localFolder) const;

    /// The first entry whose name would lead out of the folder that it is fetched into; null when all stay
    /// in.
    const FileListEntry* FindEscapingEntry() const;
};
