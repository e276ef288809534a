#include "foundation/config/DepotPasswords.h"

#include "foundation/config/PasswordVariables.h"
#include "foundation/config/TransportConfig.h"
#include "foundation/crypt/ProtectedString.h"
#include "foundation/system/RegistryKey.h"
#include "foundation/text/Text.h"

#include <utility>

DepotPasswords::DepotPasswords(const DHCPOptionsConfig& requested, const std::vector<std::wstring>& passwords)
    : requested_(requested)
{
    for (const std::wstring& password : passwords)
        add(password);
    // What the library has published, in this process or in another one, is known before any file is read:
    // the leased password under this name, and the password of the server that a check chose last.
    add(GetProcessVariable(PasswordVariable).value_or(L""));
    add(RegistryKey::open(PublishedServerKey).getString(PublishedPasswordValue).value_or(L""));
}

DepotPasswords DepotPasswords::Current()
{
    const TransportConfig& config = TransportConfig::Instance();
    return {config.dhcpOptions(), {config.GetPassword(), config.GetCurrentPassword()}};
}

void DepotPasswords::add(const std::wstring& password)
{
    // An empty value gives nothing away.
    if (password.empty())
        return;

    values_.insert(password);
    std::wstring plain = password;
    DecodeProtectedString(plain);
    values_.insert(std::move(plain));
}

bool DepotPasswords::holdsPassword(const std::wstring& name) const
{
    return HoldsPassword(requested_, name) || isPassword(GetProcessVariable(name).value_or(L""));
}
