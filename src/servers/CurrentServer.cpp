#include "servers/CurrentServer.h"

#include "foundation/CheckLog.h"
#include "foundation/config/TransportConfig.h"
#include "foundation/system/RegistryKey.h"
#include "foundation/system/SystemEnvironment.h"
#include "servers/ServerOption.h"

namespace
{
constexpr Tracer Log{L"ConnectionTester"};

/// Another program of the agent reads these values, the password included.
void writeServerToRegistry(const std::wstring& server, const std::wstring& user, const std::wstring& password)
{
    const RegistryKey key = RegistryKey::create(PublishedServerKey);
    if (!key)
    {
        Log.error(L"Could not open registry key. ", PublishedServerKey);
        return;
    }

    const auto write = [&](const wchar_t* name, const std::wstring& value, std::wstring_view shown) {
        Log.info(L"Set HKEY_LOCAL_MACHINE\\", PublishedServerKey, L'\\', name, L" to ", shown);
        key.setString(name, value);
    };
    write(L"Name", server, server);
    write(L"User", user, user);
    write(PublishedPasswordValue, password, password.empty() ? L"an empty string" : L"its value");
}
} // namespace

void setServer(const std::wstring& server, const std::wstring& user, const std::wstring& password)
{
    {
        TransportConfig& config = TransportConfig::Instance();
        const ScopedCriticalSection lock(config.ServerDataLock());
        config.SetCurrentServer(server);
        config.Update([&](TransportSettings& settings) {
            settings.currentUsername = user;
            settings.currentPassword = password;
        });

        if (SystemEnvironment::SetVariable(ServerOption::Server, server, SystemEnvironment::Broadcast::Yes))
            CheckLog.info(L"Setting DorvaneServer environment variable to: ", server);
    }
    writeServerToRegistry(server, user, password);
}

std::wstring describeServer()
{
    TransportConfig& config = TransportConfig::Instance();
    const ScopedCriticalSection lock(config.ServerDataLock());
    return Concat(L"DorvaneServer: ", config.GetCurrentServername(), L", User: ", config.GetCurrentUsername(),
                  L", Password: ", PasswordState(config.GetCurrentPassword()));
}
