#pragma once

#include "foundation/files/FileFind.h"
#include "foundation/files/WriteLocalEntity.h"
#include "jobs/transport/ComJob.h"
#include "smb/Token.h"

class FileAccessChecker;

/// The transport over Windows file shares. It carries every type of job, and lists files for the others.
class ComJobSmb final : public ComJob
{
public:
    explicit ComJobSmb(const JobContext& context);
    ~ComJobSmb() override;

    bool run() override;
    bool listFiles(FileList& list) override;

private:
    // The connection: ComJobSmb.cpp
    void qualifyUserName(std::wstring& name) const;
    /// The UNC path that is connected. A job may work in a subfolder of it.
    std::wstring getRemoteDir() const;
    bool connect();
    bool connectShare(const std::wstring& share, DWORD& error) const;
    bool connectByAddress(DWORD& error);
    void disconnect() noexcept;
    bool dispatch();

    std::wstring remoteFilePath() const;
    /// Missing only when the share itself has answered so. Any other failure is traced and kept, and gives
    /// the job the code of a depot that could not be asked.
    Presence lookUp(const std::wstring& path, FileFind& search);
    /// lookUp() for a file that is to be read: it fills an entry, whose name is the full path.
    Presence findSource(const std::wstring& path, FileListEntry& entry);
    UniqueHandle openSource(const std::wstring& path, DWORD flags);
    Token makeToken(const std::wstring& tokenDir) const;

    // Downloads.cpp
    bool downloadFile();
    bool downloadFolder();
    bool syncPackage();
    bool copyFileList(const FileList& list);
    bool copyListedFile(const FileListEntry& entry, const std::wstring& remote, const std::wstring& local,
                        WriteLocalEntity::Existing existing = WriteLocalEntity::Existing::Possible);
    bool copyFileResumable(const FileListEntry& entry, const std::wstring& remote, const std::wstring& local,
                           WriteLocalEntity::Existing existing);

    // UploadsAndChecks.cpp
    bool uploadFile();
    bool copyFile(const std::wstring& source, const std::wstring& destination);
    bool copyCheckFile();
    bool checkFileExists(const std::wstring& path);
    bool checkFileExistArray();
    Presence testExistence(const std::wstring& path);
    bool checkPermission(const std::wstring& file);
    bool checkPermissionArray();
    bool isGranted(const FileAccessChecker& checker, const std::wstring& file) const;
    bool checkToken();
    bool acquireReleaseToken(const std::wstring& tokenDir);
    bool measureBandwidth();
    bool readForBandwidth(const FileListEntry& entry);

    // RemoteFiles.cpp
    bool openRemoteFile();
    bool readRemoteFile();
    bool writeRemoteFile();
    bool closeRemoteFile();
    std::wstring tokenFilePath() const;
    /// The job's record; null, with an error line about `shownAs`, when this transport cannot work on it.
    TokenFile* reachTokenFile(const std::wstring& shownAs);
    /// Reports the thread's last error behind `what`, and gives the host its number.
    bool failWithSystemError(const auto&... what);

    std::wstring userName_;
    /// The server's address instead, once the connection had to be made by address.
    std::wstring serverName_;
    std::wstring remotePath_;
    std::wstring sharePath_;
    bool connected_ = false;
    TransferThrottle throttle_;
};
