#include "jobs/cache/ComCacheManager.h"

#include "foundation/config/TransportConfig.h"
#include "foundation/files/Files.h"
#include "foundation/files/Path.h"
#include "foundation/text/Text.h"
#include "jobs/cache/CacheCatalogue.h"
#include "jobs/cache/ItemFolder.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr DWORD ExpiryPeriod = 60'000;

/// The catalogue holds 32 bits, in which a very long life would wrap around into the past, and 0 means never.
UnixTime EndOfLife(UnixTime now, int64_t lifetime)
{
    return lifetime == 0 ? 0 : now + std::clamp(lifetime, 1 - now, UnixTime{UINT32_MAX} - now);
}

std::optional<uint64_t> FreeSpaceOf(const std::wstring& folder)
{
    // The name of a share is accepted only with a closing backslash.
    ULARGE_INTEGER available{};
    if (GetDiskFreeSpaceExW(ToLongPath(EnsureDelimiter(folder, L'\\')).c_str(), &available, nullptr, nullptr))
        return available.QuadPart;

    CacheLog.error(L"Could not get the free space of ", folder, L". ", LastErrorText());
    return std::nullopt;
}
} // namespace

ComCacheManager& ComCacheManager::getInstance()
{
    static ComCacheManager instance;
    return instance;
}

bool ComCacheManager::start()
{
    if (expiry_.isStarted())
        return true;

    loadSettings();
    if (!checkCacheDir() || !pool_.attach())
        return false;

    if (expiry_.startPeriodic(ExpiryPeriod, [this] { deleteExpiredItems(); }))
        return true;

    CacheLog.error(L"Could not start the expiration thread. ", LastErrorText());
    pool_.detach();
    return false;
}

void ComCacheManager::stop()
{
    if (!expiry_.isStarted())
        return;

    expiry_.stop();
    releaseAllReservations();
    pool_.detach();
}

void ComCacheManager::loadSettings()
{
    const TransportConfig& config = TransportConfig::Instance();
    itemLifetime_ = static_cast<uint32_t>(config.GetCacheItemExpiration());
    minFreeSpace_ = static_cast<uint64_t>(std::max<int64_t>(config.GetMinFreeDiskSpace(), 0));
}

bool ComCacheManager::checkCacheDir()
{
    const std::wstring folder = TransportConfig::Instance().GetLocalDirPackage();
    if (!CreateDirectoryPath(folder, PathNames::Directory))
        return CacheLog.fail(L"Directory ", folder, L" does not exist");

    const ScopedCriticalSection lock(lock_);
    cacheFolder_ = folder;
    return true;
}

std::wstring ComCacheManager::cacheFolder() const
{
    const ScopedCriticalSection lock(lock_);
    return cacheFolder_;
}

ComCacheManager::Cataloguing ComCacheManager::addDownload(CacheItem item, int64_t lifetimeSeconds,
                                                          const std::vector<CacheItem>& found)
{
    const NamedMutex::Lock catalogueLock(cacheMutex_);
    // A catalogue that could not be read may hold an item of this name, which must not stay beside the new
    // one.
    const std::optional<std::vector<CacheItem>> catalogue = ReadCatalogue();
    if (!catalogue)
        return Cataloguing::Failed;

    // A deletion takes an item out before its first file goes, and its key once the folder is gone.
    const auto lost = [&](const CacheItem& before) {
        const auto now = std::ranges::find(*catalogue, before.id, &CacheItem::id);
        return now == catalogue->end() || (now->broken && !before.broken);
    };
    if (std::ranges::any_of(found, lost))
        return Cataloguing::FolderDeleted;

    std::vector<GUID> replaced;
    for (const CacheItem& old : *catalogue)
    {
        if (old.name != item.name)
            continue;

        CacheLog.info(L"Update Item ", item.name, L". old Id: ", old.id, L". new Id: ", item.id);
        if (old.id != item.id)
            replaced.push_back(old.id);
    }
    CacheLog.info(L"Add Item ", item.name, L" with Id ", item.id, L" ExpirationTime ", lifetimeSeconds,
                  L" sec");

    if (lifetimeSeconds == ConfiguredLifetime)
        lifetimeSeconds = itemLifetime_;
    item.downloadTime = UnixNow();
    item.expirationTime = EndOfLife(item.downloadTime, lifetimeSeconds);
    const bool keyIsNew =
        std::ranges::none_of(*catalogue, [&](const CacheItem& old) { return old.id == item.id; });
    return WriteCacheItem(item, replaced, keyIsNew) ? Cataloguing::Done : Cataloguing::Failed;
}

std::vector<CacheItem> ComCacheManager::itemsOf(const std::wstring& name) const
{
    const NamedMutex::Lock catalogueLock(cacheMutex_);
    std::vector<CacheItem> items = ReadCacheItems();
    std::erase_if(items, [&](const CacheItem& item) { return item.name != name; });
    return items;
}

bool ComCacheManager::withdrawPackage(const std::wstring& name, std::vector<GUID>* withdrawn,
                                      std::vector<CacheItem>* found)
{
    const NamedMutex::Lock catalogueLock(cacheMutex_);
    const std::optional<std::vector<CacheItem>> catalogue = ReadCatalogue();
    if (!catalogue)
        return false;

    // Every item of the name goes, so that no older one steps in for it.
    bool allWithdrawn = true;
    for (const CacheItem& item : *catalogue)
    {
        if (item.name == name && found)
            found->push_back(item);
        if (item.name != name || item.withdrawn)
            continue;

        CacheLog.info(L"Withdraw Item ", name, L" with Id ", item.id, L" while its folder changes");
        allWithdrawn = WithdrawCacheItem(item.id) && allWithdrawn;
        if (withdrawn)
            withdrawn->push_back(item.id);
    }
    return allWithdrawn;
}

void ComCacheManager::restorePackage(const std::wstring& name, const std::vector<GUID>& withdrawn)
{
    const NamedMutex::Lock catalogueLock(cacheMutex_);
    for (const GUID& id : withdrawn)
    {
        CacheLog.info(L"Give back Item ", name, L" with Id ", id, L", whose folder did not change");
        GiveBackCacheItem(id);
    }
}

bool ComCacheManager::packageExists(const std::wstring& name) const
{
    const NamedMutex::Lock catalogueLock(cacheMutex_);
    return std::ranges::any_of(ReadCacheItems(),
                               [&](const CacheItem& item) { return item.name == name && item.isCurrent(); });
}

bool ComCacheManager::deletePackage(const std::wstring& name)
{
    const NamedMutex::Lock catalogueLock(cacheMutex_);
    std::vector<CacheItem> catalogue = ReadCacheItems();
    // Every item of the name goes, so that none steps in for it. The host may clear away an update that broke
    // off, as any other.
    std::vector<CacheItem> named;
    std::ranges::copy_if(catalogue, std::back_inserter(named),
                         [&](const CacheItem& item) { return item.name == name; });
    bool foldersAreGone = true;
    for (const CacheItem& item : named)
        foldersAreGone = deleteItem(item, catalogue) && foldersAreGone;
    return !named.empty() && foldersAreGone;
}

void ComCacheManager::markInstalled(const std::wstring& name)
{
    const NamedMutex::Lock catalogueLock(cacheMutex_);
    const std::vector<CacheItem> items = ReadCacheItems();
    const auto item =
        std::ranges::find_if(items, [&](const CacheItem& each) { return each.name == name && !each.broken; });
    if (item != items.end())
        MarkCacheItemInstalled(item->id);
    else
        CacheLog.error(L"Could not find item ", name);
}

std::vector<CacheItem> ComCacheManager::listItems() const
{
    const NamedMutex::Lock catalogueLock(cacheMutex_);
    std::vector<CacheItem> items = ReadCacheItems();
    std::erase_if(items, [](const CacheItem& item) { return !item.isCurrent(); });
    return items;
}

bool ComCacheManager::deleteItem(const CacheItem& item, std::vector<CacheItem>& catalogue)
{
    // The item counts for nothing before the first file goes, and names its folder until that is gone, so
    // that the next deletion of its package ends one that broke off.
    if (!BreakCacheItem(item.id))
        return false;

    // A write that broke off before the path leaves no folder to go by.
    const FolderDeletion folder = item.broken && item.path.empty()
                                      ? FolderDeletion::Gone
                                      : DeleteItemDirectory(cacheFolder(), item, catalogue);
    if (folder == FolderDeletion::Remains)
        return false;

    DeleteCacheItemKey(item.id);
    std::erase_if(catalogue, [&](const CacheItem& other) { return other.id == item.id; });
    return folder == FolderDeletion::Gone;
}

void ComCacheManager::deleteDueItems(const std::function<bool(const CacheItem&)>& isDue, Reason reason)
{
    // None at all goes when the catalogue cannot be read, since it may hold a withdrawn item of any folder.
    std::optional<std::vector<CacheItem>> catalogue = ReadCatalogue();
    if (!catalogue)
        return;

    // Nothing that a download is changing goes.
    std::vector<std::wstring> changing;
    for (const CacheItem& item : *catalogue)
    {
        if (item.withdrawn)
            changing.push_back(item.path);
    }
    std::vector<CacheItem> deletable = *catalogue;
    std::erase_if(deletable, [&](const CacheItem& item) {
        return item.withdrawn || std::ranges::any_of(changing, [&](const std::wstring& path) {
                   return FoldersOverlap(item.path, path);
               });
    });
    std::vector<CacheItem> due;
    std::ranges::copy_if(deletable, std::back_inserter(due), isDue);
    if (reason == Reason::Purged)
        std::ranges::sort(due, {}, &CacheItem::downloadTime);

    const auto isThere = [&](const CacheItem& item) {
        return std::ranges::any_of(*catalogue, [&](const CacheItem& other) { return other.id == item.id; });
    };
    for (const CacheItem& chosen : due)
    {
        // It may have gone with an item of its name.
        if (!isThere(chosen))
            continue;

        if (reason == Reason::Expired)
            CacheLog.info(L"Deleting cache item ", chosen.name, L" from cache cause time expiration");
        // What a write of the package left broken goes with it.
        for (const CacheItem& item : deletable)
        {
            if ((item.id == chosen.id || (item.broken && item.name == chosen.name)) && isThere(item))
                deleteItem(item, *catalogue);
        }
    }
}

void ComCacheManager::deleteExpiredItems()
{
    // Whoever holds the mutex runs this very work or a step over the catalogue, which the round does not wait
    // for.
    const NamedMutex::Lock round(cacheMutex_, 0);
    if (!round.isHeld() || !expirationEnabled_)
        return;

    const UnixTime now = UnixNow();
    deleteDueItems(
        [&](const CacheItem& item) { return item.expirationTime != 0 && item.expirationTime < now; },
        Reason::Expired);
}

void ComCacheManager::purgeInstalledItems()
{
    const NamedMutex::Lock catalogueLock(cacheMutex_);
    deleteDueItems([](const CacheItem& item) { return item.installed; }, Reason::Purged);
}

bool ComCacheManager::makeRoom(uint64_t bytes, uint64_t minimum)
{
    const auto isEnough = [=](uint64_t free) { return free > minimum && free - minimum > bytes; };

    // Space that cannot be measured is not known to be short, so no package goes for it.
    std::optional<uint64_t> free = FreeSpaceOf(cacheFolder());
    if (free && !isEnough(*free))
    {
        purgeInstalledItems();
        free = FreeSpaceOf(cacheFolder());
    }
    return free && isEnough(*free);
}

bool ComCacheManager::reserveSpace(const GUID& jobId, uint64_t bytes)
{
    const uint64_t minimum = minFreeSpace_;
    if (minimum == 0)
        return true;
    if (!makeRoom(bytes, minimum))
        return CacheLog.fail(L"could not reserve free space. MinFreeDiskSpace ", minimum, L". Item size ",
                             bytes);

    // The pool only keeps the books, so the download goes ahead without it.
    if (!pool_.addReservation(static_cast<int64_t>(bytes)))
        return true;

    uint64_t replaced = 0;
    {
        const ScopedCriticalSection lock(lock_);
        replaced = std::exchange(reservations_[GuidToString(jobId)], bytes);
    }
    if (replaced != 0)
        giveBack(replaced);
    return true;
}

void ComCacheManager::releaseSpace(const GUID& jobId) noexcept
{
    CacheLog.guard([&] {
        Reservations::node_type reservation;
        {
            const ScopedCriticalSection lock(lock_);
            if (reservations_.empty())
                return;
            reservation = reservations_.extract(GuidToString(jobId));
        }

        if (reservation)
            giveBack(reservation.mapped());
        else
            CacheLog.warning(L"Could not find item with GUID ", jobId);
    });
}

void ComCacheManager::releaseAllReservations()
{
    Reservations all;
    {
        const ScopedCriticalSection lock(lock_);
        all.swap(reservations_);
    }
    if (all.empty())
        return;

    uint64_t sum = 0;
    for (const auto& [jobId, bytes] : all)
        sum += bytes;
    giveBack(sum);
}

void ComCacheManager::giveBack(uint64_t bytes)
{
    pool_.addReservation(static_cast<int64_t>(0 - bytes));
}
