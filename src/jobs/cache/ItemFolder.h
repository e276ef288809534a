#pragma once

#include "jobs/cache/CacheItem.h"

#include <vector>

enum class FolderDeletion
{
    Gone,
    /// Some of it could not be deleted.
    Remains,
    /// The item's path does not name a folder inside the cache folder, so nothing was deleted.
    Refused,
};

/// Deletes an item's folder, then each folder above it that has no subfolder left and is no part of another
/// item of `catalogue`. Whatever the item's path is, the cache folder and everything outside it stay.
FolderDeletion DeleteItemDirectory(const std::wstring& cacheFolder, const CacheItem& item,
                                   const std::vector<CacheItem>& catalogue);

/// Whether two relative folders are the same, or one lies in the other.
bool FoldersOverlap(const std::wstring& first, const std::wstring& second);
