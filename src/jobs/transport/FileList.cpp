#include "jobs/transport/FileList.h"

#include "foundation/crypt/Sha1Digest.h"
#include "foundation/files/Files.h"
#include "foundation/files/Path.h"

#include <algorithm>

bool FileListEntry::IsUnchanged(const std::wstring& localPath) const
{
    return FileWriteTimeEquals(localPath, lastWriteTime) &&
           (sha1.empty() || Sha1Digest().GetFileHash(localPath) == sha1);
}

bool FileListEntry::SortsBefore(const FileListEntry& other) const
{
    return !IsInfName(name) && (IsInfName(other.name) || name < other.name);
}

bool IsInfName(std::wstring_view name)
{
    const auto lowered = [](wchar_t character) {
        return character >= L'A' && character <= L'Z' ? character - L'A' + L'a' : character;
    };
    return !std::ranges::search(name, std::wstring_view(L".inf"), {}, lowered).empty();
}

void FileList::Add(std::wstring name, uint64_t size, UnixTime lastWriteTime, bool isDirectory,
                   std::string sha1)
{
    push_back({std::move(name), size, lastWriteTime, isDirectory, std::move(sha1)});
}

void FileList::Sort()
{
    std::ranges::stable_sort(*this, &FileListEntry::SortsBefore);
}

uint64_t FileList::TotalSize() const
{
    uint64_t total = 0;
    for (const FileListEntry& entry : *this)
        total += entry.size;
    return total;
}

int64_t FileList::BytesMissing(const std::wstring& localFolder) const
{
    // The sizes come from the depot, so the sum is formed where it cannot overflow.
    uint64_t missing = 0;
    for (const FileListEntry& entry : *this)
    {
        const std::wstring path = JoinPath(localFolder, WithBackslashes(entry.name));
        missing += static_cast<uint64_t>(RemainingFileBytes(path, static_cast<int64_t>(entry.size)));
    }
    return static_cast<int64_t>(missing);
}

const FileListEntry* FileList::FindEscapingEntry() const
{
    // A file that is named like the folder itself would have its temporary file beside that folder.
    const auto found = std::ranges::find_if(*this, [](const FileListEntry& entry) {
        return !StaysInsideFolder(entry.name) || (!entry.isDirectory && NamesFolderItself(entry.name));
    });
    return found == end() ? nullptr : &*found;
}
