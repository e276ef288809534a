/*
 * Deletes a cached package's folder and then tidies up the folders above it. DeleteItemDirectory()
 * first refuses a path that is empty, leaves the cache folder or runs through a link, then deletes
 * the folder, then climbs from the innermost parent outwards. FoldersOverlap() tells it whether
 * another catalogue item still needs a parent.
 */
#include "jobs/cache/ItemFolder.h"

#include "foundation/files/Files.h"
#include "foundation/files/Path.h"
#include "foundation/text/Text.h"
#include "jobs/cache/CacheCatalogue.h"

#include <algorithm>

namespace
{
/// The folders between the cache folder and a relative path, innermost first.
std::vector<std::wstring> ParentsOf(const std::wstring& path)
{
    // For apps\tool\v1 this gives apps\tool, then apps; the empty name that follows ends the loop.
    std::vector<std::wstring> parents;
    for (std::wstring parent = ParentFolder(path); !ComparableName(parent).empty();
         parent = ParentFolder(parent))
        parents.push_back(parent);
    return parents;
}

bool IsLink(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(ToLongPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool LiesBelow(const std::wstring& cacheFolder, const std::wstring& path)
{
    if (cacheFolder.empty() || !StaysInsideFolder(path) || ComparableName(path).empty())
        return false;
    // A junction or symbolic link among the parents would lead the deletion to files elsewhere,
    // although the path's text stays inside.
    return std::ranges::none_of(
        ParentsOf(path), [&](const std::wstring& parent) { return IsLink(JoinPath(cacheFolder, parent)); });
}

/// A folder that cannot be looked at may well be there.
bool IsGone(const std::wstring& folder)
{
    return GetFileAttributesW(ToLongPath(folder).c_str()) == INVALID_FILE_ATTRIBUTES &&
           (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND);
}
} // namespace

bool FoldersOverlap(const std::wstring& first, const std::wstring& second)
{
    const std::wstring left = ComparableName(first) + L'\\';
    const std::wstring right = ComparableName(second) + L'\\';
    return left.starts_with(right) || right.starts_with(left);
}

FolderDeletion DeleteItemDirectory(const std::wstring& cacheFolder, const CacheItem& item,
                                   const std::vector<CacheItem>& catalogue)
{
    const std::wstring path = WithBackslashes(TrimRight(item.path, PathSeparators));
    if (!LiesBelow(cacheFolder, path))
    {
        CacheLog.error(L"Path ", item.path, L" of item ", item.name, L" is not inside the cache folder");
        return FolderDeletion::Refused;
    }

    const std::wstring folder = JoinPath(cacheFolder, TrimLeft(path, PathSeparators));
    // A failed deletion still counts as done when the folder is not there, so an item whose folder
    // vanished earlier can be cleared.
    if (!DeleteDirectoryTree(folder) && !IsGone(folder))
        return FolderDeletion::Remains;

    for (const std::wstring& parent : ParentsOf(TrimLeft(path, PathSeparators)))
    {
        // The item being deleted may still be in the catalogue, so it is left out by its id.
        const auto ownsParent = [&](const CacheItem& other) {
            return other.id != item.id && FoldersOverlap(other.path, parent);
        };
        const std::wstring parentFolder = JoinPath(cacheFolder, parent);
        // The climb ends at the first parent still in use, since the folders further up contain
        // it. Loose files do not keep a parent; they go with it.
        if (std::ranges::any_of(catalogue, ownsParent) || !HasNoSubdirectories(parentFolder))
            break;
        DeleteDirectoryTree(parentFolder);
    }
    return FolderDeletion::Gone;
}
