#pragma once

#include "foundation/system/Handle.h"
#include "foundation/time/UnixTime.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Every function here takes paths of any length and traces nothing. After a failed system call
// the thread's last error tells why.

UniqueHandle OpenFileHandle(const std::wstring& path, DWORD access, DWORD sharing,
                            DWORD disposition = OPEN_EXISTING, DWORD flags = FILE_ATTRIBUTE_NORMAL);

/// One read. The number of bytes, which is 0 at the end of the file; none when the read failed.
std::optional<size_t> ReadBlock(HANDLE file, std::span<char> block);
/// Writes the whole block, and answers the number of bytes written. Fewer than the block means that it
/// failed: a write that takes nothing and reports success counts as a full disk.
size_t WriteBlock(HANDLE file, std::string_view block);
bool SeekTo(HANDLE file, uint64_t offset);
std::optional<uint64_t> GetOpenFileSize(HANDLE file);
std::optional<UnixTime> GetOpenFileTime(HANDLE file);

/// The content of a file that is opened with the given sharing; none when it cannot be read to its end.
std::optional<std::string> ReadWholeFile(const std::wstring& path,
                                         DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE);

/// True when a directory search for the path or pattern finds something.
bool PathExists(const std::wstring& path);
/// Unlike a search, this also finds the root of a share or drive, and a folder with a closing backslash.
bool DirectoryExists(const std::wstring& path);

/// None when the file cannot be opened for reading.
std::optional<UnixTime> GetFileWriteTime(const std::wstring& path);
bool SetFileWriteTime(const std::wstring& path, UnixTime time);
bool FileWriteTimeEquals(const std::wstring& path, UnixTime time);

/// 0 when the file is missing, or someone else has it open for reading.
uint64_t GetFileSize64(const std::wstring& path);
/// `expectedSize` less the size of the file. Negative for a larger file.
int64_t RemainingFileBytes(const std::wstring& path, int64_t expectedSize);

/// False also when either file cannot be read.
bool FilesAreIdentical(const std::wstring& first, const std::wstring& second);

enum class PathNames
{
    Directory,
    File,
};

/// Creates every missing level of a folder, or of the folder that holds a file. True when it exists now.
bool CreateDirectoryPath(const std::wstring& path, PathNames names);

/// Subfolders whose names begin with a dot do not count. True when the folder cannot be listed.
bool HasNoSubdirectories(const std::wstring& directory);

bool RemoveFile(const std::wstring& path);

/// Stops at the first entry that cannot be removed. A link is removed itself, never what it points to.
bool DeleteDirectoryTree(const std::wstring& directory);

/// Deletes a file, then each folder between it and `root` that has no subfolder, with the files in it.
/// For a file outside the root no folder is touched. True when the file itself was deleted.
bool DeleteFileAndEmptyParents(const std::wstring& root, const std::wstring& file);

/// The system's temporary folder, without a closing backslash.
std::wstring GetTempDirectory();
/// The library's scratch folder. It is not created here.
std::wstring GetTransportTempDir();
