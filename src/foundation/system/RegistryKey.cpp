#include "foundation/system/RegistryKey.h"

#include <array>

LSTATUS QueryRegistryString(HKEY key, const std::wstring& name, std::wstring& text)
{
    std::vector<wchar_t> data;
    DWORD size = MAX_PATH;
    LSTATUS status = ERROR_MORE_DATA;
    while (status == ERROR_MORE_DATA)
    {
        // The data need not end in a NUL, nor even after a whole character.
        data.assign(size / sizeof(wchar_t) + 2, L'\0');
        status = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()),
                                  &size);
    }

    if (status == ERROR_SUCCESS)
        text = data.data();
    return status;
}

RegistryKey RegistryKey::open(const std::wstring& path, REGSAM access)
{
    RegistryKey key;
    key.error_ = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, key.key_.put());
    return key;
}

RegistryKey RegistryKey::create(const std::wstring& path)
{
    RegistryKey key;
    key.error_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_READ | KEY_WRITE, nullptr, key.key_.put(), nullptr);
    return key;
}

LSTATUS RegistryKey::remove(const std::wstring& path)
{
    return RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
}

std::optional<std::wstring> RegistryKey::getString(const std::wstring& name) const
{
    std::wstring text;
    if (QueryRegistryString(get(), name, text) != ERROR_SUCCESS)
        return std::nullopt;
    return text;
}

std::optional<DWORD> RegistryKey::getNumber(const std::wstring& name) const
{
    DWORD number = 0;
    DWORD size = sizeof number;
    if (RegQueryValueExW(get(), name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return number;
}

std::vector<std::wstring> RegistryKey::subkeys() const
{
    std::vector<std::wstring> names;
    std::array<wchar_t, MAX_PATH> name{};
    while (RegEnumKeyW(get(), static_cast<DWORD>(names.size()), name.data(), MAX_PATH) == ERROR_SUCCESS)
        names.emplace_back(name.data());
    return names;
}

LSTATUS RegistryKey::setString(const std::wstring& name, const std::wstring& text) const
{
    return RegSetValueExW(get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LSTATUS RegistryKey::setNumber(const std::wstring& name, DWORD number) const
{
    return RegSetValueExW(get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof number);
}

LSTATUS RegistryKey::deleteValue(const std::wstring& name) const
{
    return RegDeleteValueW(get(), name.c_str());
}
