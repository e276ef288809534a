#include "jobs/cache/CacheCatalogue.h"

#include "foundation/system/RegistryKey.h"
#include "foundation/text/Text.h"

namespace
{
constexpr auto ItemsKey = L"SOFTWARE\\HALVORAN\\ComManager\\CACHE\\Items";
constexpr auto WithdrawnValue = L"Withdrawn";

std::wstring KeyOf(const GUID& id)
{
    return Concat(ItemsKey, L'\\', id);
}

/// A missing value is no failure, and leaves `text` as it is.
bool ReadString(const RegistryKey& key, const wchar_t* name, std::wstring& text)
{
    const LSTATUS status = QueryRegistryString(key.get(), name, text);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ||
           CacheLog.fail(GetErrorText(static_cast<DWORD>(status)));
}

CacheItem ReadItem(const GUID& id)
{
    CacheItem item;
    item.id = id;

    const RegistryKey key = RegistryKey::open(KeyOf(id));
    if (!key || !ReadString(key, L"Name", item.name))
        return item;

    item.expirationTime = key.getNumber(L"ExpirationTime").value_or(0);
    item.downloadTime = key.getNumber(L"DownloadTime").value_or(0);
    item.installed = key.getNumber(L"Installed").has_value();
    item.withdrawn = key.getNumber(WithdrawnValue).has_value();
    ReadString(key, L"Version", item.version);
    ReadString(key, L"Revision", item.revision);
    ReadString(key, L"Path", item.path);
    return item;
}
} // namespace

std::vector<CacheItem> ReadCacheItems()
{
    std::vector<CacheItem> items;
    for (const std::wstring& name : RegistryKey::create(ItemsKey).subkeys())
    {
        if (const std::optional<GUID> id = GuidFromString(name))
            items.push_back(ReadItem(*id));
    }
    return items;
}

std::optional<CacheItem> FindCacheItem(const std::wstring& name)
{
    for (CacheItem& item : ReadCacheItems())
    {
        if (item.name == name)
            return std::move(item);
    }
    return std::nullopt;
}

bool WriteCacheItem(const CacheItem& item)
{
    const RegistryKey key = RegistryKey::create(KeyOf(item.id));
    if (!key)
        return CacheLog.fail(L"Could not create the cacheitem registry key. ", item.id);

    // A host may use a job id again, and the new package must inherit neither mark.
    key.deleteValue(L"Installed");
    key.deleteValue(WithdrawnValue);

    const auto check = [&](const wchar_t* name, LSTATUS status) {
        return status == ERROR_SUCCESS || CacheLog.fail(L"Could not set the ", name, L". ", item.id);
    };
    const auto setText = [&](const wchar_t* name, const std::wstring& text) {
        return check(name, key.setString(name, text));
    };
    const auto setTime = [&](const wchar_t* name, UnixTime time) {
        return check(name, key.setNumber(name, static_cast<DWORD>(time)));
    };
    return setText(L"Name", item.name) && setTime(L"ExpirationTime", item.expirationTime) &&
           setTime(L"DownloadTime", item.downloadTime) && setText(L"DepotServer", item.depotServer) &&
           setText(L"Version", item.version) && setText(L"Revision", item.revision) &&
           setText(L"Path", item.path);
}

void MarkCacheItemInstalled(const GUID& id)
{
    const RegistryKey key = RegistryKey::open(KeyOf(id), KEY_WRITE);
    if (!key)
        return;

    if (const LSTATUS status = key.setNumber(L"Installed", 1))
        CacheLog.error(L"Could not set the cacheitem registry value for ", KeyOf(id), L" . Error ", status);
}

bool WithdrawCacheItem(const GUID& id)
{
    const RegistryKey key = RegistryKey::open(KeyOf(id), KEY_WRITE);
    // An item that another process has deleted in the meantime passes for nothing any more.
    const LSTATUS status = key ? key.setNumber(WithdrawnValue, 1) : key.error();
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ||
           CacheLog.fail(L"Could not withdraw the cacheitem ", id, L". Error ", status);
}

bool GiveBackCacheItem(const GUID& id)
{
    const RegistryKey key = RegistryKey::open(KeyOf(id), KEY_WRITE);
    // An item that has been replaced or deleted in the meantime stays as it is now.
    const LSTATUS status = key ? key.deleteValue(WithdrawnValue) : key.error();
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ||
           CacheLog.fail(L"Could not give back the cacheitem ", id, L". Error ", status);
}

void DeleteCacheItemKey(const GUID& id)
{
    if (const LSTATUS status = RegistryKey::remove(KeyOf(id)))
        CacheLog.error(L"Could not delete the cacheitem registry key. Error ", status);
}
