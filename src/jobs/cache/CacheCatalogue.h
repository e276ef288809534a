#pragma once

#include "foundation/Tracer.h"
#include "jobs/cache/CacheItem.h"

#include <optional>
#include <vector>

// The catalogue of the package cache is one registry key for each item. All agent processes change it, so
// nothing of it is kept in memory; the cache manager makes each of its steps over it one step under a mutex.

inline constexpr Tracer CacheLog{L"Cache manager"};

/// In the registry's order, broken and withdrawn items included. Keys that are not named after a GUID are
/// left out. None when the catalogue could not be listed, or an item's key or name could not be read: then it
/// may hold an item of any name.
std::optional<std::vector<CacheItem>> ReadCatalogue();
/// What can be read of the catalogue. An item that cannot be read whole is broken.
std::vector<CacheItem> ReadCacheItems();

/// Stores the item as not installed, with its times as unsigned 32-bit numbers, then deletes the keys of the
/// items that it replaces, and only then lets it pass for current. A kill or a failure at any step leaves
/// those items, or the new one withdrawn. A failure before the replaced keys are touched also takes away a
/// key that was not there before.
bool WriteCacheItem(const CacheItem& item, const std::vector<GUID>& replaced, bool keyIsNew);
void MarkCacheItemInstalled(const GUID& id);
/// False when the item is there and keeps passing for current.
bool WithdrawCacheItem(const GUID& id);
/// Lets a withdrawn item pass for current again. False when it is there and stays withdrawn.
bool GiveBackCacheItem(const GUID& id);
/// Takes away a value that every write of an item sets, so that from then on the item counts for nothing,
/// also when it is given back, and still names its package and folder. False when the key is still there
/// whole.
bool BreakCacheItem(const GUID& id);
/// False when the key is still there.
bool DeleteCacheItemKey(const GUID& id);
