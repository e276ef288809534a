#pragma once

#include "foundation/Tracer.h"
#include "jobs/cache/CacheItem.h"

#include <optional>
#include <vector>

// The catalogue of the package cache is one registry key for each item. All agent processes change it
// without a lock, so nothing of it is kept in memory.

inline constexpr Tracer CacheLog{L"Cache manager"};

/// In the registry's order, withdrawn items included. Keys that are not named after a GUID are left out.
std::vector<CacheItem> ReadCacheItems();
/// The first item of exactly this name, withdrawn or not.
std::optional<CacheItem> FindCacheItem(const std::wstring& name);

/// Stores the item as not installed, with its times as unsigned 32-bit numbers.
bool WriteCacheItem(const CacheItem& item);
void MarkCacheItemInstalled(const GUID& id);
/// False when the item is there and keeps passing for current.
bool WithdrawCacheItem(const GUID& id);
/// Lets a withdrawn item pass for current again. False when it is there and stays withdrawn.
bool GiveBackCacheItem(const GUID& id);
void DeleteCacheItemKey(const GUID& id);
