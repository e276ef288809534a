#pragma once

#include "support/ImportReplacement.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

/// The account that every test server accepts.
inline constexpr auto DepotUser = L"agent";
inline constexpr auto DepotPassword = L"s3cret-word";

/// Stands in for the network provider, which Wine lacks: it checks accounts and keeps sessions. The files
/// behind a UNC path are real.
class NetworkProvider
{
public:
    NetworkProvider();

    /// Connections to this server fail with a Windows error; 0 lets them succeed again.
    void refuse(const std::wstring& server, DWORD error);
    /// The UNC paths that are connected now.
    std::set<std::wstring> sessions() const;

private:
    DWORD connect(const std::wstring& path, const std::wstring& user, const std::wstring& password);
    DWORD disconnect(const std::wstring& name);

    mutable std::mutex mutex_;
    std::map<std::wstring, DWORD> refusals_;
    std::set<std::wstring> sessions_;
    std::vector<ImportReplacement> calls_;
};
