#include "foundation/system/SystemEnvironment.h"

#include "foundation/Tracer.h"
#include "foundation/system/ComNotifier.h"
#include "foundation/system/RegistryKey.h"
#include "foundation/text/Text.h"

namespace
{
constexpr Tracer Log{L"SystemEnvironment"};

constexpr auto Root = L"HKEY_LOCAL_MACHINE\\";
constexpr auto KeyPath = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr UINT HungWindowMilliseconds = 5000;

RegistryKey OpenEnvironment(REGSAM access)
{
    RegistryKey key = RegistryKey::open(KeyPath, access);
    if (!key)
        Log.error(L"Could not open registry key ", Root, KeyPath, L". ",
                  GetErrorText(static_cast<DWORD>(key.error())));
    return key;
}
} // namespace

bool SystemEnvironment::SetVariable(const std::wstring& name, const std::wstring& value, Broadcast broadcast)
{
    SetEnvironmentVariableW(name.c_str(), value.c_str());
    if (GetSystemVariable(name) == value)
        return true;
    if (!SetSystemVariable(name, value))
        return false;

    if (broadcast == Broadcast::Yes)
        NotifySettingChange();
    ComNotifier::getInstance().Notify();
    return true;
}

bool SystemEnvironment::UnsetVariable(const std::wstring& name)
{
    SetEnvironmentVariableW(name.c_str(), nullptr);
    if (!GetSystemVariable(name) || !UnsetSystemVariable(name))
        return false;

    ComNotifier::getInstance().Notify();
    return true;
}

std::optional<std::wstring> SystemEnvironment::GetSystemVariable(const std::wstring& name)
{
    return OpenEnvironment(KEY_READ).getString(name);
}

bool SystemEnvironment::SetSystemVariable(const std::wstring& name, const std::wstring& value)
{
    if (name.empty())
        return Log.fail(L"The default value of ", Root, KeyPath, L" can not be set to \"", value, L"\".");

    const RegistryKey key = OpenEnvironment(KEY_WRITE);
    if (!key)
        return false;
    if (const LSTATUS status = key.setString(name, value); status != ERROR_SUCCESS)
        return Log.fail(L"Could not set registry value ", Root, KeyPath, L'\\', name, L". ",
                        GetErrorText(static_cast<DWORD>(status)));
    return true;
}

bool SystemEnvironment::UnsetSystemVariable(const std::wstring& name)
{
    Log.info(L" SystemEnvironment::UnsetSystemVariable: ", name);
    if (name.empty())
        return Log.fail(L"The default value of ", Root, KeyPath, L" can not be unset.");

    const RegistryKey key = OpenEnvironment(KEY_WRITE);
    if (!key)
        return false;
    if (const LSTATUS status = key.deleteValue(name); status != ERROR_SUCCESS)
        return Log.fail(L"Could not delete registry value ", Root, KeyPath, L'\\', name, L". ",
                        GetErrorText(static_cast<DWORD>(status)));
    return true;
}

void SystemEnvironment::NotifySettingChange()
{
    Log.info(L"NotifySettingChange called");
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                        SMTO_NOTIMEOUTIFNOTHUNG, HungWindowMilliseconds, nullptr);
}
