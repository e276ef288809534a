#pragma once

#include "foundation/system/Handle.h"
#include "support/ImportReplacement.h"

#include <optional>
#include <string>
#include <vector>

inline constexpr auto MachineEnvironmentKey =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

/// Gives the code under test a HKEY_LOCAL_MACHINE of its own, which holds only an empty machine environment.
/// The system's DLLs keep the real one, where they find the computer's name and their providers.
class PrivateRegistry
{
public:
    enum class Owner
    {
        ThisProcess,
        TheTest, ///< For another process of a test, which shares the test's registry and leaves it there.
    };

    explicit PrivateRegistry(Owner owner = Owner::ThisProcess);
    ~PrivateRegistry();

    /// Creates the key when it is missing.
    UniqueKey key(const std::wstring& path) const;
    bool hasKey(const std::wstring& path) const;
    std::vector<std::wstring> subkeys(const std::wstring& path) const;
    void removeKey(const std::wstring& path) const;

    void setString(const std::wstring& path, const std::wstring& name, const std::wstring& text) const;
    void setNumber(const std::wstring& path, const std::wstring& name, DWORD number) const;
    /// None unless the value is a REG_SZ.
    std::optional<std::wstring> getString(const std::wstring& path, const std::wstring& name) const;
    /// None unless the value is a REG_DWORD.
    std::optional<DWORD> getNumber(const std::wstring& path, const std::wstring& name) const;

private:
    std::wstring rootPath_;
    bool owned_;
    UniqueKey root_;
    std::vector<ImportReplacement> redirections_;
};
