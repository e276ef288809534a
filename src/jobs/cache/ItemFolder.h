#pragma once

#include "jobs/cache/CacheItem.h"

/// Deletes an item's folder, then each folder above it that has no subfolder left and is no part of another
/// item. Whatever the item's path is, the cache folder and everything outside it stay. True when the item's
/// folder is not there any more.
bool DeleteItemDirectory(const std::wstring& cacheFolder, const CacheItem& item);

/// Whether two relative folders are the same, or one lies in the other.
bool FoldersOverlap(const std::wstring& first, const std::wstring& second);
