#pragma once

#include "foundation/Tracer.h"
#include "jobs/cache/CacheItem.h"

#include <optional>
#include <vector>

// The catalogue of the package cache is one registry key for each item. All agent processes change it
// without a lock, so nothing of it is kept in memory.

inline constexpr Tracer CacheLog{L"Cache manager"};

/// In the registry's order. Keys that are not named after a GUID are left out.
std::vector<CacheItem> ReadCacheItems();
/// The first item of exactly this name.
std::optional<CacheItem> FindCacheItem(const std::wstring& name);

/// Stores the item as not installed, with its times as unsigned 32-bit numbers.
bool WriteCacheItem(const CacheItem& item);
void MarkCacheItemInstalled(const GUID& id);
void DeleteCacheItemKey(const GUID& id);
