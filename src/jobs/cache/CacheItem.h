#pragma once

#include "foundation/time/UnixTime.h"

#include <string>

/// One downloaded package.
struct CacheItem
{
    GUID id{}; ///< Of the job that downloaded it.
    std::wstring name;
    std::wstring version;
    std::wstring revision;
    std::wstring path;           ///< Its folder, relative to the cache folder.
    UnixTime expirationTime = 0; ///< 0 for never.
    UnixTime downloadTime = 0;
    std::wstring depotServer;
    bool installed = false; ///< Only installed packages are deleted to make room.
    /// Its folder is being changed, or a change of it broke off, so the package passes for not cached.
    bool withdrawn = false;
    /// Its key lacks a value that every write of an item sets, as a write that a kill or a failure broke off
    /// leaves it, and a deletion from its first file until its folder is gone. It passes for not cached, and
    /// goes with the next change of its package.
    bool broken = false;

    /// Whether it stands for a cached package.
    bool isCurrent() const { return !withdrawn && !broken; }
};
