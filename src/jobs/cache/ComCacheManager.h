#pragma once

#include "foundation/system/CriticalSection.h"
#include "foundation/system/NamedMutex.h"
#include "foundation/system/StoppableThread.h"
#include "jobs/cache/CacheItem.h"
#include "jobs/cache/ChunkManager.h"

#include <atomic>
#include <functional>
#include <map>
#include <vector>

/// Keeps the catalogue of downloaded packages, lets them expire, and guards the free space of their folder.
/// Any thread may call it, but start() and stop() must not overlap. Package names compare exactly. Each call
/// that reads or changes the catalogue is one step against every other thread and agent process: a deletion
/// with its folders, and an expiry round or a purge with all of its deletions.
class ComCacheManager
{
public:
    /// The lifetime that stands for the configured one.
    static constexpr int64_t ConfiguredLifetime = -1;

    static ComCacheManager& getInstance();

    /// Takes the settings and the cache folder, joins the reservation pool and starts the expiry thread.
    bool start();
    /// Ends the expiry thread and gives all reserved space back. It does nothing unless started.
    void stop();
    /// Takes the lifetime and the free-space minimum from the configuration. The cache folder stays.
    void loadSettings();

    enum class Cataloguing
    {
        Done,
        /// The catalogue could not be read or written.
        Failed,
        /// An item that the download found has been deleted or taken out since, so that the folder may have
        /// lost files that the download had found current. Nothing changed.
        FolderDeleted,
    };
    /// Registers a download, and sets its two times. It replaces every item of the same name, withdrawn or
    /// not, whose folders stay. With a lifetime of 0 it never expires. On failure the older items are left as
    /// they were, or the new one withdrawn. `found` are the package's items as the download found them
    /// before it looked at its first file.
    Cataloguing addDownload(CacheItem item, int64_t lifetimeSeconds, const std::vector<CacheItem>& found);
    /// The same, for an item that stands on its own. False when it is not catalogued.
    bool addItem(CacheItem item, int64_t lifetimeSeconds)
    {
        return addDownload(std::move(item), lifetimeSeconds, {}) == Cataloguing::Done;
    }
    /// Every item of the package, whatever its state.
    std::vector<CacheItem> itemsOf(const std::wstring& name) const;
    /// Takes a package out of the catalogue before its folder changes, so that a download that fails or is
    /// killed midway leaves no package that passes for current. Its items stay withdrawn until addItem()
    /// replaces them, and meanwhile the cache deletes nothing of their folders by itself. False when an item
    /// could not be withdrawn, or the catalogue could not be read. `withdrawn` gets the items that this call
    /// withdrew, and `found` every item of the package as the call found it.
    bool withdrawPackage(const std::wstring& name, std::vector<GUID>* withdrawn = nullptr,
                         std::vector<CacheItem>* found = nullptr);
    /// Lets those items of withdrawPackage() pass for current again, for a download that in the end changed
    /// nothing of the package's folder. An item that has been replaced or deleted meanwhile stays as it is.
    void restorePackage(const std::wstring& name, const std::vector<GUID>& withdrawn);

    // These two know only current items, neither withdrawn nor broken ones.
    bool packageExists(const std::wstring& name) const;
    std::vector<CacheItem> listItems() const;
    /// Deletes every item of the name. False for an unknown name, and when a folder is still there. Its item
    /// counts for nothing any more, and the next deletion of the package deletes the rest of the folder.
    bool deletePackage(const std::wstring& name);
    void markInstalled(const std::wstring& name);

    void setExpirationEnabled(bool enabled) { expirationEnabled_ = enabled; }

    /// False when reserveSpace() succeeds whatever the size.
    bool checksFreeSpace() const { return minFreeSpace_ != 0; }
    /// True when more than the minimum stays free after a download of this size. When it would not, all
    /// installed packages are deleted first.
    bool reserveSpace(const GUID& jobId, uint64_t bytes);
    void releaseSpace(const GUID& jobId) noexcept;

private:
    /// The reserved bytes by the text of the job id.
    using Reservations = std::map<std::wstring, uint64_t>;

    ComCacheManager() = default;

    bool checkCacheDir();
    std::wstring cacheFolder() const;
    /// Takes the item out of `catalogue`, the list of the items that are there, once its folder is gone.
    bool deleteItem(const CacheItem& item, std::vector<CacheItem>& catalogue);
    enum class Reason
    {
        Expired,
        Purged,
    };
    /// Deletes the items that the cache may delete by itself and that are due, together with the broken items
    /// of their names. Only with the catalogue's mutex held.
    void deleteDueItems(const std::function<bool(const CacheItem&)>& isDue, Reason reason);
    void deleteExpiredItems();
    void purgeInstalledItems();

    bool makeRoom(uint64_t bytes, uint64_t minimum);
    void giveBack(uint64_t bytes);
    void releaseAllReservations();

    std::atomic<uint32_t> itemLifetime_ = 0;
    std::atomic<uint64_t> minFreeSpace_ = 0;
    std::atomic<bool> expirationEnabled_ = true;

    /// Guards the next two members, and is never held across a call that leaves this class.
    mutable CriticalSection lock_;
    std::wstring cacheFolder_;
    Reservations reservations_;

    /// Held by each step over the catalogue, so that a list stays exact while the step chooses from it, and
    /// no deletion hits a folder that a download has begun to change.
    const NamedMutex cacheMutex_{L"DorvaneTransportCacheMutex"};

    ChunkManager pool_;
    StoppableThread expiry_;
};
