#include "foundation/files/Files.h"

#include "foundation/files/FileFind.h"
#include "foundation/files/FolderWalk.h"
#include "foundation/files/Path.h"
#include "foundation/text/Text.h"

#include <array>
#include <vector>

namespace
{
constexpr size_t ReadSize = 64 * 1024;

/// The system wants room for a short file name behind the path of a new folder.
constexpr size_t FolderPathLimit = MAX_PATH - 12;

DWORD AttributesOf(const std::wstring& path)
{
    return GetFileAttributesW(ToLongPath(path).c_str());
}

std::optional<uint64_t> SizeOf(const std::wstring& path, DWORD sharing)
{
    const UniqueHandle file = OpenFileHandle(path, GENERIC_READ, sharing);
    return file ? GetOpenFileSize(file.get()) : std::nullopt;
}

void CreateLevel(const std::wstring& directory)
{
    CreateDirectoryW(ToLongPath(directory, FolderPathLimit).c_str(), nullptr);
}

void ClearReadOnly(const std::wstring& path)
{
    const DWORD attributes = AttributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(ToLongPath(path).c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
}

/// Deletes the files of a folder and names its subfolders. A link has neither.
bool DeleteFilesIn(const WalkedFolder& folder, std::vector<std::wstring>& subfolders)
{
    const std::wstring& directory = folder.path;
    const DWORD attributes = AttributesOf(directory);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return true;

    FileFind search;
    for (bool found = search.FindFirst(JoinPath(directory, L"*")); found; found = search.FindNext())
    {
        if (search.IsDots())
            continue;

        const std::wstring path = JoinFoundName(directory, search.GetFileName());
        if (search.MatchesAttributes(FILE_ATTRIBUTE_READONLY))
            ClearReadOnly(path);
        if (search.IsDirectory())
            subfolders.push_back(search.GetFileName());
        else if (!RemoveFile(path))
            return false;
    }
    return search.ReachedEnd();
}
} // namespace

UniqueHandle OpenFileHandle(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition,
                            DWORD flags)
{
    return UniqueHandle(
        CreateFileW(ToLongPath(path).c_str(), access, sharing, nullptr, disposition, flags, nullptr));
}

std::optional<size_t> ReadBlock(HANDLE file, std::span<char> block)
{
    DWORD count = 0;
    if (!ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &count, nullptr))
        return std::nullopt;
    return count;
}

size_t WriteBlock(HANDLE file, std::string_view block)
{
    // A disk that fills up may take what fits of a block and report success, and only the write of the rest
    // tells why.
    size_t written = 0;
    while (written < block.size())
    {
        DWORD count = 0;
        const std::string_view rest = block.substr(written);
        if (!WriteFile(file, rest.data(), static_cast<DWORD>(rest.size()), &count, nullptr))
            return written;
        if (count == 0)
        {
            SetLastError(ERROR_DISK_FULL);
            return written;
        }
        written += count;
    }
    return written;
}

bool SeekTo(HANDLE file, uint64_t offset)
{
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<int64_t>(offset);
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
}

std::optional<uint64_t> GetOpenFileSize(HANDLE file)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        return std::nullopt;
    return static_cast<uint64_t>(size.QuadPart);
}

std::optional<UnixTime> GetOpenFileTime(HANDLE file)
{
    FILETIME time{};
    if (!GetFileTime(file, nullptr, nullptr, &time))
        return std::nullopt;
    return ToUnixTime(time);
}

std::optional<std::string> ReadWholeFile(const std::wstring& path, DWORD sharing)
{
    const UniqueHandle file = OpenFileHandle(path, GENERIC_READ, sharing);
    if (!file)
        return std::nullopt;

    std::string content;
    std::vector<char> block(ReadSize);
    while (const std::optional<size_t> count = ReadBlock(file.get(), block))
    {
        if (*count == 0)
            return content;
        content.append(block.data(), *count);
    }
    return std::nullopt;
}

bool PathExists(const std::wstring& path)
{
    return !path.empty() && FileFind().FindFirst(path);
}

bool DirectoryExists(const std::wstring& path)
{
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<UnixTime> GetFileWriteTime(const std::wstring& path)
{
    const UniqueHandle file = OpenFileHandle(path, GENERIC_READ, FILE_SHARE_READ);
    return file ? GetOpenFileTime(file.get()) : std::nullopt;
}

bool SetFileWriteTime(const std::wstring& path, UnixTime time)
{
    const UniqueHandle file = OpenFileHandle(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    const FILETIME fileTime = ToFileTime(time);
    return file && SetFileTime(file.get(), nullptr, nullptr, &fileTime);
}

bool FileWriteTimeEquals(const std::wstring& path, UnixTime time)
{
    return GetFileWriteTime(path) == time;
}

uint64_t GetFileSize64(const std::wstring& path)
{
    return SizeOf(path, FILE_SHARE_WRITE).value_or(0);
}

int64_t RemainingFileBytes(const std::wstring& path, int64_t expectedSize)
{
    return static_cast<int64_t>(static_cast<uint64_t>(expectedSize) -
                                SizeOf(path, FILE_SHARE_READ).value_or(0));
}

bool FilesAreIdentical(const std::wstring& first, const std::wstring& second)
{
    const UniqueHandle left = OpenFileHandle(first, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    const UniqueHandle right = OpenFileHandle(second, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!left || !right)
        return false;

    std::vector<char> leftBlock(ReadSize);
    std::vector<char> rightBlock(ReadSize);
    for (;;)
    {
        const std::optional<size_t> count = ReadBlock(left.get(), leftBlock);
        if (!count || ReadBlock(right.get(), rightBlock) != count)
            return false;
        if (*count == 0)
            return true;
        if (std::string_view(leftBlock.data(), *count) != std::string_view(rightBlock.data(), *count))
            return false;
    }
}

bool CreateDirectoryPath(const std::wstring& path, PathNames names)
{
    if (names == PathNames::File && path.find(L'\\') == std::wstring::npos)
        return PathExists(path);

    const std::wstring directory = names == PathNames::File ? ParentFolder(path) : path;
    if (DirectoryExists(directory))
        return true;

    // A level that fails may be there already, or be a drive, a server or a share.
    for (size_t end = directory.find(L'\\', 1); end != std::wstring::npos;
         end = directory.find(L'\\', end + 1))
        CreateLevel(directory.substr(0, end));
    CreateLevel(directory);
    return DirectoryExists(directory);
}

bool HasNoSubdirectories(const std::wstring& directory)
{
    FileFind search;
    for (bool found = search.FindFirst(JoinPath(directory, L"*.*")); found; found = search.FindNext())
    {
        if (search.IsDirectory() && !search.GetFileName().starts_with(L'.'))
            return false;
    }
    return true;
}

bool RemoveFile(const std::wstring& path)
{
    return DeleteFileW(ToLongPath(path).c_str());
}

bool DeleteDirectoryTree(const std::wstring& directory)
{
    return WalkFolders(directory, DeleteFilesIn, [](const WalkedFolder& folder) {
        return RemoveDirectoryW(ToLongPath(folder.path).c_str()) != FALSE;
    });
}

bool DeleteFileAndEmptyParents(const std::wstring& root, const std::wstring& file)
{
    const bool deleted = RemoveFile(file);

    const std::optional<std::wstring> name = CutFolderPrefix(file, root);
    if (root.empty() || !name || !StaysInsideFolder(*name))
        return deleted;

    for (std::wstring parent = ParentFolder(WithBackslashes(*name)); !NamesFolderItself(parent);
         parent = ParentFolder(parent))
    {
        const std::wstring folder = JoinPath(root, parent);
        if (HasNoSubdirectories(folder))
            DeleteDirectoryTree(folder);
    }
    return deleted;
}

std::wstring GetTempDirectory()
{
    std::array<wchar_t, MAX_PATH + 1> folder{};
    const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length >= folder.size())
        return {};
    return {folder.data(), length - 1};
}

std::wstring GetTransportTempDir()
{
    return GetTempDirectory() + L"\\DorvaneTransport";
}
