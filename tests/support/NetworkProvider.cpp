#include "support/NetworkProvider.h"

NetworkProvider::NetworkProvider()
{
    calls_.push_back(
        REPLACE_IMPORT(WNetAddConnection2W, [this](auto, NETRESOURCEW* share, const wchar_t* password,
                                                   const wchar_t* user, DWORD) {
            return connect(*share, user ? user : L"", password ? password : L"");
        }));
    calls_.push_back(
        REPLACE_IMPORT(WNetCancelConnection2W, [this](auto, const wchar_t* name, DWORD, BOOL force) {
            return disconnect(name, force);
        }));
    calls_.push_back(REPLACE_IMPORT(WNetGetConnectionW, [this](auto, const wchar_t* drive, auto...) {
        return drives().contains(drive) ? NO_ERROR : ERROR_NOT_CONNECTED;
    }));
}

void NetworkProvider::refuse(const std::wstring& name, DWORD error)
{
    const std::lock_guard lock(mutex_);
    refusals_[name] = error;
}

std::set<std::wstring> NetworkProvider::sessions() const
{
    const std::lock_guard lock(mutex_);
    return sessions_;
}

std::map<std::wstring, std::wstring> NetworkProvider::drives() const
{
    const std::lock_guard lock(mutex_);
    return drives_;
}

std::wstring NetworkProvider::lastUser() const
{
    const std::lock_guard lock(mutex_);
    return lastUser_;
}

void NetworkProvider::setDrive(const std::wstring& drive, const std::wstring& path)
{
    const std::lock_guard lock(mutex_);
    if (path.empty())
        drives_.erase(drive);
    else
        drives_[drive] = path;
}

void NetworkProvider::keepFilesOpen(const std::wstring& path)
{
    const std::lock_guard lock(mutex_);
    withOpenFiles_.insert(path);
}

DWORD NetworkProvider::connect(const NETRESOURCEW& share, const std::wstring& user,
                               const std::wstring& password)
{
    const std::lock_guard lock(mutex_);
    lastUser_ = user;
    const std::wstring path = share.lpRemoteName;
    const std::wstring drive = share.lpLocalName ? share.lpLocalName : L"";
    const std::wstring server = path.starts_with(L"\\\\") ? path.substr(2, path.find(L'\\', 2) - 2) : L"";
    if (server.empty() || share.dwType != RESOURCETYPE_DISK)
        return ERROR_BAD_NETPATH;
    if (const DWORD error = refusals_[drive] ? refusals_[drive] : refusals_[server])
        return error;
    if (user.substr(user.rfind(L'\\') + 1) != DepotUser || password != DepotPassword)
        return ERROR_ACCESS_DENIED;

    if (!drive.empty())
        return drives_.emplace(drive, path).second ? NO_ERROR : ERROR_ALREADY_ASSIGNED;
    sessions_.insert(path);
    return NO_ERROR;
}

DWORD NetworkProvider::disconnect(const std::wstring& name, bool force)
{
    const std::lock_guard lock(mutex_);
    if (!force && withOpenFiles_.contains(name))
        return ERROR_OPEN_FILES;
    return sessions_.erase(name) + drives_.erase(name) > 0 ? NO_ERROR : ERROR_NOT_CONNECTED;
}
