#include "support/NetworkProvider.h"

#include <winnetwk.h>

NetworkProvider::NetworkProvider()
{
    calls_.push_back(
        REPLACE_IMPORT(WNetAddConnection2W, [this](auto, NETRESOURCEW* share, const wchar_t* password,
                                                   const wchar_t* user, DWORD) {
            return connect(share->lpRemoteName, user ? user : L"", password ? password : L"");
        }));
    calls_.push_back(REPLACE_IMPORT(
        WNetCancelConnection2W, [this](auto, const wchar_t* name, DWORD, BOOL) { return disconnect(name); }));
}

void NetworkProvider::refuse(const std::wstring& server, DWORD error)
{
    const std::lock_guard lock(mutex_);
    refusals_[server] = error;
}

std::set<std::wstring> NetworkProvider::sessions() const
{
    const std::lock_guard lock(mutex_);
    return sessions_;
}

DWORD NetworkProvider::connect(const std::wstring& path, const std::wstring& user,
                               const std::wstring& password)
{
    const std::lock_guard lock(mutex_);
    const std::wstring server = path.substr(2, path.find(L'\\', 2) - 2);
    if (server.empty())
        return ERROR_BAD_NETPATH;
    if (const DWORD error = refusals_[server])
        return error;
    if (user.substr(user.rfind(L'\\') + 1) != DepotUser || password != DepotPassword)
        return ERROR_ACCESS_DENIED;

    sessions_.insert(path);
    return NO_ERROR;
}

DWORD NetworkProvider::disconnect(const std::wstring& name)
{
    const std::lock_guard lock(mutex_);
    return sessions_.erase(name) > 0 ? NO_ERROR : ERROR_NOT_CONNECTED;
}
