#include "jobs/cache/CacheCatalogue.h"

#include "foundation/system/RegistryKey.h"
#include "foundation/text/Text.h"

#include <array>

namespace
{
constexpr auto ItemsKey = L"SOFTWARE\\HALVORAN\\ComManager\\CACHE\\Items";
constexpr auto WithdrawnValue = L"Withdrawn";
constexpr auto InstalledValue = L"Installed";
constexpr auto DownloadTimeValue = L"DownloadTime";

std::wstring KeyOf(const GUID& id)
{
    return Concat(ItemsKey, L'\\', id);
}

bool IsThereOrMissing(LSTATUS status)
{
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

/// Reads the values of one item key. A value that is missing, or cannot be read, leaves its field as it is
/// and the item broken, since every write of an item sets them all.
class ItemReader
{
public:
    explicit ItemReader(const RegistryKey& key) : key_(key) {}

    bool isWhole() const { return whole_; }

    LSTATUS text(const wchar_t* name, std::wstring& field)
    {
        const LSTATUS status = QueryRegistryString(key_.get(), name, field);
        if (status != ERROR_SUCCESS)
            whole_ = false;
        if (!IsThereOrMissing(status))
            CacheLog.error(GetErrorText(static_cast<DWORD>(status)));
        return status;
    }

    void time(const wchar_t* name, UnixTime& field)
    {
        const std::optional<DWORD> number = key_.getNumber(name);
        whole_ = whole_ && number.has_value();
        field = number.value_or(0);
    }

    /// A mark that cannot be read is taken as set.
    bool mark(const wchar_t* name) const
    {
        DWORD number = 0;
        DWORD size = sizeof number;
        return RegQueryValueExW(key_.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(&number),
                                &size) != ERROR_FILE_NOT_FOUND;
    }

private:
    const RegistryKey& key_;
    bool whole_ = true;
};

/// Appends the item unless its key is gone. False when the key or the name could not be read.
bool ReadItem(const GUID& id, std::vector<CacheItem>& items)
{
    const RegistryKey key = RegistryKey::open(KeyOf(id));
    if (!key && key.error() == ERROR_FILE_NOT_FOUND)
        return true;

    CacheItem& item = items.emplace_back();
    item.id = id;
    item.broken = true;
    if (!key)
        return CacheLog.fail(L"Could not open the cacheitem ", id, L". Error ", key.error());

    ItemReader values(key);
    if (!IsThereOrMissing(values.text(L"Name", item.name)))
        return false;

    values.time(L"ExpirationTime", item.expirationTime);
    values.time(DownloadTimeValue, item.downloadTime);
    item.installed = key.getNumber(InstalledValue).has_value();
    item.withdrawn = values.mark(WithdrawnValue);
    values.text(L"DepotServer", item.depotServer);
    values.text(L"Version", item.version);
    values.text(L"Revision", item.revision);
    values.text(L"Path", item.path);
    item.broken = !values.isWhole();
    return true;
}

/// False when something of the catalogue could not be read.
bool ReadItems(std::vector<CacheItem>& items)
{
    // A process that may not write the catalogue can still read it, and one that is not there is empty.
    RegistryKey catalogue = RegistryKey::create(ItemsKey);
    if (!catalogue)
        catalogue = RegistryKey::open(ItemsKey);
    if (!catalogue)
        return catalogue.error() == ERROR_FILE_NOT_FOUND ||
               CacheLog.fail(L"Could not open the cacheitems. Error ", catalogue.error());

    bool complete = true;
    std::array<wchar_t, MAX_PATH> name{};
    for (DWORD index = 0;; ++index)
    {
        const LSTATUS status = RegEnumKeyW(catalogue.get(), index, name.data(), MAX_PATH);
        if (status == ERROR_NO_MORE_ITEMS)
            return complete;
        // A name that long is no GUID.
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            return CacheLog.fail(L"Could not list the cacheitems. Error ", status);

        if (const std::optional<GUID> id = GuidFromString(name.data()))
            complete = ReadItem(*id, items) && complete;
    }
}
} // namespace

std::optional<std::vector<CacheItem>> ReadCatalogue()
{
    std::vector<CacheItem> items;
    if (!ReadItems(items))
        return std::nullopt;
    return items;
}

std::vector<CacheItem> ReadCacheItems()
{
    std::vector<CacheItem> items;
    ReadItems(items);
    return items;
}

bool WriteCacheItem(const CacheItem& item, const std::vector<GUID>& replaced, bool keyIsNew)
{
    const RegistryKey key = RegistryKey::create(KeyOf(item.id));
    if (!key)
        return CacheLog.fail(L"Could not create the cacheitem registry key. ", item.id);

    const auto check = [&](const wchar_t* name, LSTATUS status) {
        return status == ERROR_SUCCESS || CacheLog.fail(L"Could not set the ", name, L". ", item.id);
    };
    const auto setText = [&](const wchar_t* name, const std::wstring& text) {
        return check(name, key.setString(name, text));
    };
    const auto setTime = [&](const wchar_t* name, UnixTime time) {
        return check(name, key.setNumber(name, static_cast<DWORD>(time)));
    };
    const auto removeMark = [&](const wchar_t* name) {
        const LSTATUS status = key.deleteValue(name);
        return IsThereOrMissing(status) || CacheLog.fail(L"Could not delete the ", name, L". ", item.id);
    };

    // The key may still hold an item, since a host may use a job id again, and the new package inherits
    // nothing of it. Until the new item is whole and alone with its name, it passes for a download that broke
    // off. Its path comes first, so that a broken item still names its folder.
    if (!check(WithdrawnValue, key.setNumber(WithdrawnValue, 1)) || !removeMark(InstalledValue) ||
        !setText(L"Name", item.name) || !setText(L"Path", item.path) ||
        !setTime(L"ExpirationTime", item.expirationTime) || !setTime(DownloadTimeValue, item.downloadTime) ||
        !setText(L"DepotServer", item.depotServer) || !setText(L"Version", item.version) ||
        !setText(L"Revision", item.revision))
    {
        // The older items still stand, and a key without a name would belong to no package.
        if (keyIsNew)
            DeleteCacheItemKey(item.id);
        return false;
    }

    for (const GUID& old : replaced)
    {
        if (!DeleteCacheItemKey(old))
            return false;
    }
    return removeMark(WithdrawnValue);
}

void MarkCacheItemInstalled(const GUID& id)
{
    const RegistryKey key = RegistryKey::open(KeyOf(id), KEY_WRITE);
    if (!key)
        return;

    if (const LSTATUS status = key.setNumber(InstalledValue, 1))
        CacheLog.error(L"Could not set the cacheitem registry value for ", KeyOf(id), L" . Error ", status);
}

bool WithdrawCacheItem(const GUID& id)
{
    const RegistryKey key = RegistryKey::open(KeyOf(id), KEY_WRITE);
    // An item that another process has deleted in the meantime passes for nothing any more.
    const LSTATUS status = key ? key.setNumber(WithdrawnValue, 1) : key.error();
    return IsThereOrMissing(status) ||
           CacheLog.fail(L"Could not withdraw the cacheitem ", id, L". Error ", status);
}

bool GiveBackCacheItem(const GUID& id)
{
    const RegistryKey key = RegistryKey::open(KeyOf(id), KEY_WRITE);
    // An item that has been replaced or deleted in the meantime stays as it is now.
    const LSTATUS status = key ? key.deleteValue(WithdrawnValue) : key.error();
    return IsThereOrMissing(status) ||
           CacheLog.fail(L"Could not give back the cacheitem ", id, L". Error ", status);
}

bool BreakCacheItem(const GUID& id)
{
    const RegistryKey key = RegistryKey::open(KeyOf(id), KEY_WRITE);
    const LSTATUS status = key ? key.deleteValue(DownloadTimeValue) : key.error();
    return IsThereOrMissing(status) ||
           CacheLog.fail(L"Could not take out the cacheitem ", id, L". Error ", status);
}

bool DeleteCacheItemKey(const GUID& id)
{
    const LSTATUS status = RegistryKey::remove(KeyOf(id));
    if (status != ERROR_SUCCESS)
        CacheLog.error(L"Could not delete the cacheitem registry key. Error ", status);
    return IsThereOrMissing(status);
}
