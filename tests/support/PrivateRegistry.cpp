#include "support/PrivateRegistry.h"

#include "support/Folder.h"

namespace
{
UniqueKey Create(HKEY parent, const std::wstring& path)
{
    UniqueKey key;
    RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    return key;
}
} // namespace

PrivateRegistry::PrivateRegistry(Owner owner)
    : rootPath_(L"Software\\DorAgentComDllTests\\" + Scratch().sharePath()),
      owned_(owner == Owner::ThisProcess)
{
    // A test that crashed may have left a key of this name.
    if (owned_)
        RegDeleteTreeW(HKEY_CURRENT_USER, rootPath_.c_str());
    root_ = Create(HKEY_CURRENT_USER, rootPath_);
    key(MachineEnvironmentKey);

    const auto redirect = [root = root_.get()](auto real, HKEY parent, auto... rest) {
        return real(parent == HKEY_LOCAL_MACHINE ? root : parent, rest...);
    };
    redirections_.push_back(REPLACE_IMPORT(RegOpenKeyExW, redirect));
    redirections_.push_back(REPLACE_IMPORT(RegCreateKeyExW, redirect));
    redirections_.push_back(REPLACE_IMPORT(RegDeleteKeyW, redirect));

    // A change of this environment concerns no window. A real broadcast would have Wine start a desktop
    // process, which takes half a second, and would wait for the windows of other tests.
    redirections_.push_back(REPLACE_IMPORT(SendMessageTimeoutW, [](auto...) { return 1; }));
}

PrivateRegistry::~PrivateRegistry()
{
    if (owned_)
        RegDeleteTreeW(HKEY_CURRENT_USER, rootPath_.c_str());
}

UniqueKey PrivateRegistry::key(const std::wstring& path) const
{
    return Create(root_.get(), path);
}

bool PrivateRegistry::hasKey(const std::wstring& path) const
{
    UniqueKey found;
    return RegOpenKeyW(root_.get(), path.c_str(), found.put()) == ERROR_SUCCESS;
}

std::vector<std::wstring> PrivateRegistry::subkeys(const std::wstring& path) const
{
    UniqueKey parent;
    RegOpenKeyW(root_.get(), path.c_str(), parent.put());

    std::vector<std::wstring> names;
    wchar_t name[MAX_PATH];
    while (RegEnumKeyW(parent.get(), static_cast<DWORD>(names.size()), name, MAX_PATH) == ERROR_SUCCESS)
        names.emplace_back(name);
    return names;
}

void PrivateRegistry::removeKey(const std::wstring& path) const
{
    RegDeleteTreeW(root_.get(), path.c_str());
}

void PrivateRegistry::setString(const std::wstring& path, const std::wstring& name,
                                const std::wstring& text) const
{
    RegSetKeyValueW(root_.get(), path.c_str(), name.c_str(), REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void PrivateRegistry::setNumber(const std::wstring& path, const std::wstring& name, DWORD number) const
{
    RegSetKeyValueW(root_.get(), path.c_str(), name.c_str(), REG_DWORD, &number, sizeof number);
}

std::optional<std::wstring> PrivateRegistry::getString(const std::wstring& path,
                                                       const std::wstring& name) const
{
    std::vector<wchar_t> text(32768);
    auto size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(root_.get(), path.c_str(), name.c_str(), RRF_RT_REG_SZ | RRF_NOEXPAND, nullptr,
                     text.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return text.data();
}

std::optional<DWORD> PrivateRegistry::getNumber(const std::wstring& path, const std::wstring& name) const
{
    DWORD number = 0;
    DWORD size = sizeof number;
    if (RegGetValueW(root_.get(), path.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &number, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return number;
}
