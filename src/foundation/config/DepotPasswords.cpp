#include "foundation/config/DepotPasswords.h"

#include "foundation/config/PasswordVariables.h"
#include "foundation/config/TransportConfig.h"
#include "foundation/crypt/ProtectedString.h"
#include "foundation/text/Text.h"

#include <utility>

DepotPasswords::DepotPasswords(const DHCPOptionsConfig& requested, const std::vector<std::wstring>& passwords)
    : requested_(requested)
{
    for (const std::wstring& password : passwords)
        add(password);
    // The library publishes the leased password under this name, in this process or in another one.
    add(GetProcessVariable(PasswordVariable).value_or(L""));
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
    return HoldsPassword(requested_, name) || values_.contains(GetProcessVariable(name).value_or(L""));
}
