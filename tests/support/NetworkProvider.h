#pragma once

#include "support/ImportReplacement.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include <winnetwk.h>

/// The account that every test server accepts.
inline constexpr auto DepotUser = L"agent";
inline constexpr auto DepotPassword = L"s3cret-word";

/// Stands in for the network provider, which Wine lacks: it checks accounts and keeps sessions and drives.
/// The files behind a UNC path are real.
class NetworkProvider
{
public:
    NetworkProvider();

    /// Connections to this server, or of this drive, fail with a Windows error; 0 lets them succeed again.
    void refuse(const std::wstring& name, DWORD error);
    /// The UNC paths that are connected now.
    std::set<std::wstring> sessions() const;
    /// The UNC path behind each drive, such as "Z:".
    std::map<std::wstring, std::wstring> drives() const;
    /// The user of the last attempt to connect.
    std::wstring lastUser() const;

    /// As another program would. An empty path removes the drive.
    void setDrive(const std::wstring& drive, const std::wstring& path);
    /// From now on only force closes the session.
    void keepFilesOpen(const std::wstring& path);

private:
    DWORD connect(const NETRESOURCEW& share, const std::wstring& user, const std::wstring& password);
    DWORD disconnect(const std::wstring& name, bool force);

    mutable std::mutex mutex_;
    std::map<std::wstring, DWORD> refusals_;
    std::set<std::wstring> sessions_;
    std::set<std::wstring> withOpenFiles_;
    std::map<std::wstring, std::wstring> drives_;
    std::wstring lastUser_;
    std::vector<ImportReplacement> calls_;
};
