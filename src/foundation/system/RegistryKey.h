#pragma once

#include "foundation/system/Handle.h"

#include <optional>
#include <string>
#include <vector>

/// Reads a value of any type and length as text, up to its first NUL. On failure `text` stays as it is.
LSTATUS QueryRegistryString(HKEY key, const std::wstring& name, std::wstring& text);

/// An open key below HKEY_LOCAL_MACHINE. On a key that could not be opened every operation fails.
class RegistryKey
{
public:
    static RegistryKey open(const std::wstring& path, REGSAM access = KEY_READ);
    /// Opens the key for reading and writing, and creates it when it is missing.
    static RegistryKey create(const std::wstring& path);
    /// Deletes a key that has no subkeys.
    static LSTATUS remove(const std::wstring& path);

    explicit operator bool() const { return static_cast<bool>(key_); }
    /// Why the key could not be opened.
    LSTATUS error() const { return error_; }
    HKEY get() const { return key_.get(); }

    std::optional<std::wstring> getString(const std::wstring& name) const;
    /// A value of any type that fits into four bytes.
    std::optional<DWORD> getNumber(const std::wstring& name) const;
    std::vector<std::wstring> subkeys() const;

    LSTATUS setString(const std::wstring& name, const std::wstring& text) const;
    LSTATUS setNumber(const std::wstring& name, DWORD number) const;
    LSTATUS deleteValue(const std::wstring& name) const;

private:
    UniqueKey key_;
    LSTATUS error_ = ERROR_SUCCESS;
};
