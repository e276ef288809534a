#pragma once

#include "inet/InternetConnection.h"
#include "jobs/transport/ComJob.h"

#include <vector>

class WriteLocalEntity;

/// Carries files and folder trees over FTP, and lists a tree for a protocol that cannot.
class ComJobFtp final : public ComJob
{
public:
    explicit ComJobFtp(const JobContext& context);
    ~ComJobFtp() override;

    bool run() override;
    bool listFiles(FileList& list) override;
    bool cancel() override;

private:
    bool connect();
    bool transfer();

    bool downloadDirectory(const std::wstring& folder);
    bool downloadEntry(const std::wstring& folder, FileListEntry entry);
    bool downloadFile(const std::wstring& remotePath, const std::wstring& localPath);
    /// The entry's name is the file's whole path on the server.
    bool retrieveFile(const FileListEntry& entry, const std::wstring& localPath);
    /// The data from `offset` on; null when the server cannot start there.
    HINTERNET openAt(const std::wstring& remotePath, uint64_t offset);
    HINTERNET openFile(const std::wstring& remotePath, DWORD access);
    bool receive(const InternetRequest& data, const std::wstring& remotePath, uint64_t expected,
                 WriteLocalEntity& writer);
    bool uploadFile(const std::wstring& remotePath, const std::wstring& localPath);
    /// Writes the whole file and closes the server's file, which ends the transfer.
    bool sendFile(HANDLE file, uint64_t size, const std::wstring& remotePath, const std::wstring& localPath);

    /// Appends the tree below a server folder. A subfolder is listed itself, with a closing "/", only when no
    /// file lies directly in it.
    bool ScanDir(const std::wstring& folder, const std::wstring& prefix, FileList& list);
    /// Appends the files of the server's current folder, which is `folder`, and answers its subfolders. Fails
    /// unless the server's final reply says that the listing is whole.
    std::optional<std::vector<std::wstring>> listCurrentFolder(const std::wstring& folder,
                                                               const std::wstring& prefix, FileList& list);
    /// What WinINet lists of the current folder. The search, and with it the transfer, is closed on return.
    std::optional<std::vector<std::wstring>> readListing(const std::wstring& folder,
                                                         const std::wstring& prefix, FileList& list);
    Presence searchFile(const std::wstring& remotePath, WIN32_FIND_DATAW* found = nullptr);
    bool setServerDirectory(const std::wstring& folder);
    /// After a command that failed with `error`: whether the server said that it has no such file or folder.
    /// Any other failure leaves the question unanswered, and the job gets the code of a depot that could not
    /// be asked.
    bool serverLacks(DWORD error);

    /// False, with an error line, for a name that would end its command and begin another.
    bool checkArgument(const std::wstring& name);
    std::wstring remotePathOf(const std::wstring& name) const;

    /// Begins and ends with "/".
    const std::wstring remoteDir_;
    InternetConnection connection_;
};
