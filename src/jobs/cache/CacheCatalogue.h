#pragma once

#include "foundation/Tracer.h"
#include "jobs/cache/CacheItem.h"

#include <optional>
#include <vector>

// The catalogue of the package cache is one registry key for each item. All agent processes change it
// without a lock, so nothing of it is kept in memory.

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
/// False when the key is still there.
bool DeleteCacheItemKey(const GUID& id);
