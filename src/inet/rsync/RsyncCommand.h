#pragma once

#include "foundation/files/Files.h"
#include "jobs/ComJobDescription.h"

#include <string>

/// One call of rsync.exe: what a job copies, from where and to where.
class RsyncCommand
{
public:
    /// `remoteFileName` is the job's own, or one entry of its file-exists list.
    RsyncCommand(const ComJobDescription& description, const std::wstring& remoteFileName);

    /// None when the user, the server or a path would add an argument or be taken for an option.
    std::optional<std::wstring> buildCommandLine() const;

    /// False when a daemon would be given no module. It then lists its modules, copies nothing and succeeds.
    bool namesDepotPath() const { return usesRemoteShell_ || !remote_.empty(); }
    /// The account's name without its domain.
    const std::wstring& user() const { return user_; }
    /// The file or folder on this side, as a Windows path.
    const std::wstring& localPath() const { return local_; }
    PathNames localPathNames() const { return localNames_; }

private:
    void appendThrottle(const ComJobDescription& description);
    void choosePaths(const ComJobDescription& description, const std::wstring& remoteFileName);

    const std::wstring user_;
    const std::wstring server_;
    const bool usesRemoteShell_;
    std::wstring options_ = L"--progress ";
    std::wstring remote_;
    std::wstring local_;
    PathNames localNames_ = PathNames::Directory;
    bool uploads_ = false;
};
