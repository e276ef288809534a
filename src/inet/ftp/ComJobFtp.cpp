#include "inet/ftp/ComJobFtp.h"

#include "foundation/files/Files.h"
#include "foundation/files/Path.h"
#include "foundation/files/WriteLocalEntity.h"
#include "foundation/system/ScopeExit.h"
#include "foundation/text/Text.h"
#include "jobs/transport/BlockCopy.h"

#include <algorithm>

namespace
{
constexpr size_t DownloadBlockSize = 16384;
constexpr size_t UploadBlockSize = 4096;
constexpr DWORD FreshListing = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
constexpr auto LineBreaks = L"\r\n";

std::wstring FromServerRoot(const std::wstring& folder)
{
    return EnsureDelimiter(folder, L'/', TextEnd::Front);
}

std::wstring JoinRemote(const std::wstring& folder, const std::wstring& name)
{
    return EnsureDelimiter(folder, L'/') + name;
}

FileListEntry EntryOf(const std::wstring& name, const WIN32_FIND_DATAW& found)
{
    return {name,
            uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow,
            ToUnixTime(found.ftLastWriteTime),
            false,
            {}};
}

/// None when the server does not tell it.
std::optional<uint64_t> SizeOnServer(const InternetRequest& file)
{
    DWORD high = 0;
    const DWORD low = FtpGetFileSize(file.get(), &high);
    const uint64_t size = uint64_t{high} << 32 | low;
    return size == 0 || low == INVALID_FILE_SIZE ? std::nullopt : std::optional(size);
}

bool IsEndOfListing(DWORD error)
{
    return error == ERROR_SUCCESS || error == ERROR_NO_MORE_FILES;
}

/// The code and text of the server's final reply to the last command of this thread, such as "226 Transfer
/// complete."; empty when WinINet holds none. WinINet may leave an earlier reply, or a piece of a listing,
/// where the server sent none, so only a line that begins as a reply counts.
std::wstring FinalReply()
{
    const std::wstring response = TrimRight(getLastServerResponse(), LineBreaks);
    std::wstring reply = response.substr(response.find_last_of(LineBreaks) + 1);
    const auto isDigit = [](wchar_t character) { return character >= L'0' && character <= L'9'; };
    const bool isReply = reply.size() >= 3 && std::all_of(reply.begin(), reply.begin() + 3, isDigit) &&
                         (reply.size() == 3 || reply[3] == L' ');
    return isReply ? reply : std::wstring();
}

/// Why the server did not take the transfer whose handle this thread has just closed: its final reply, which
/// WinINet reads as it closes the handle, unless that is a success. None when it is.
std::optional<std::wstring> RefusalOfClosedTransfer()
{
    const std::wstring reply = FinalReply();
    // A reply that begins with 1 only announces the transfer, and the server has said no more since.
    if (reply.empty() || reply.front() == L'1')
        return L"no final reply";
    if (reply.front() == L'2')
        return std::nullopt;
    return reply;
}

/// Whether a command that WinINet failed with `error` found that the server has no such file or folder: the
/// server said so, or it ended a listing as whole and the file was not in it. Anything else, a refused data
/// connection or a listing that broke off among them, tells nothing about the file.
bool ServerLacksFile(DWORD error)
{
    const bool endedListing = IsEndOfListing(error) || error == ERROR_FILE_NOT_FOUND;
    if (!endedListing && error != ERROR_INTERNET_EXTENDED_ERROR)
        return false;

    const std::wstring reply = FinalReply();
    return reply.starts_with(L"550") || (endedListing && reply.starts_with(L'2'));
}
} // namespace

ComJobFtp::ComJobFtp(const JobContext& context)
    : ComJob(context, L"Job Ftp"),
      remoteDir_(EnsureDelimiter(FromServerRoot(WithSlashes(description.getRemoteDir())), L'/'))
{
}

ComJobFtp::~ComJobFtp()
{
    log.info(L"Transport Ftp Job destroying");
}

bool ComJobFtp::run()
{
    log.info(L"Transport Job Ftp starting");
    monitor.setProtocol(L"FTP");
    if (!running() || !connect())
        return false;

    const ScopeExit hangUp([this] { connection_.close(); });
    if (!transfer())
        return false;

    log.info(L"Transport Ftp transfer successfully");
    return true;
}

bool ComJobFtp::listFiles(FileList& list)
{
    if (!running() || !connect())
        return false;

    const ScopeExit hangUp([this] { connection_.close(); });
    std::wstring folder = FromServerRoot(description.getRemoteDir());
    if (description.jobType == JobType::Package)
        folder = JoinRemote(folder, description.getPackagePath());
    return ScanDir(WithSlashes(folder), L"", list);
}

bool ComJobFtp::cancel()
{
    connection_.close();
    return true;
}

bool ComJobFtp::connect()
{
    const ServerCredentials& account = description.getCredentials();
    if ((account.user + account.password).find_first_of(LineBreaks) != std::wstring::npos)
        return fail(L"The account for ", account.server, L" holds a line break");

    const auto port = static_cast<INTERNET_PORT>(description.getNumber(L"Port"));
    if (connection_.open(account, port, INTERNET_SERVICE_FTP))
        return true;

    monitor.errorCode = JobErrorCode::Unreachable;
    failureClass = FailureClass::Connection;
    return fail(L"Error creating connection to ", account.server, L" with user ", account.user,
                getInternetErrorText());
}

bool ComJobFtp::transfer()
{
    const std::wstring remotePath = remotePathOf(description.getRemoteFileName());
    switch (description.jobType)
    {
    case JobType::Package:
        return downloadDirectory(remotePathOf(description.getPackagePath()));
    case JobType::AdditionalFiles:
    case JobType::InventoryConfig:
        return downloadDirectory(remoteDir_);
    case JobType::FileExists:
        if (description.kind == JobKind::Single)
            return searchFile(remotePath) == Presence::Found;
        return lookUpEachFile([this](const std::wstring& name) { return searchFile(remotePathOf(name)); });
    case JobType::ConfigFile:
    case JobType::FileCheck:
    case JobType::AdditionalFile:
        return downloadFile(remotePath, description.getLocalFilePath());
    case JobType::LogUpload:
    case JobType::Send:
    case JobType::InventoryUpload:
        return uploadFile(remotePath, description.getLocalFilePath());
    default:
        return false;
    }
}

bool ComJobFtp::downloadDirectory(const std::wstring& folder)
{
    FileList list;
    if (!ScanDir(folder, L"", list) || !reserveDiskSpace(list))
        return false;

    monitor.filesTotal = static_cast<uint32_t>(list.size());
    for (const FileListEntry& entry : list)
    {
        if (!control.waitWhileSuspended())
            return false;

        const bool done = entry.isDirectory ? createListedDirectory(entry) : downloadEntry(folder, entry);
        ++monitor.filesDone;
        if (!done)
            return false;
    }
    return true;
}

bool ComJobFtp::downloadEntry(const std::wstring& folder, FileListEntry entry)
{
    const std::wstring localPath = WithBackslashes(JoinPath(description.getLocalRoot(), entry.name));
    entry.name = JoinRemote(folder, entry.name);
    if (!retrieveFile(entry, localPath))
        return false;

    log.info(L"Successfully downloaded ", entry.name, L" to ", localPath);
    return true;
}

bool ComJobFtp::downloadFile(const std::wstring& remotePath, const std::wstring& localPath)
{
    WIN32_FIND_DATAW found{};
    if (searchFile(remotePath, &found) != Presence::Found ||
        !retrieveFile(EntryOf(remotePath, found), WithBackslashes(localPath)))
        return false;

    monitor.setResultPath(localPath);
    return true;
}

bool ComJobFtp::retrieveFile(const FileListEntry& entry, const std::wstring& localPath)
{
    WriteLocalEntity writer(localPath, entry.lastWriteTime, entry.size);
    if (writer.GetState() == WriteLocalEntity::State::Error)
        return false;
    if (writer.GetState() == WriteLocalEntity::State::Complete)
        return true;

    if (const uint64_t offset = writer.GetByteCount(); offset > 0)
    {
        const uint64_t size =
            SizeOnServer({connection_, openFile(entry.name, GENERIC_READ)}).value_or(entry.size);
        if (const InternetRequest rest(connection_, size > offset ? openAt(entry.name, offset) : nullptr);
            rest)
            return receive(rest, entry.name, size - offset, writer);
    }

    const InternetRequest data(connection_, openFile(entry.name, GENERIC_READ));
    if (!data)
    {
        const DWORD error = GetLastError();
        fail(L"FtpOpenFile failed ", LastErrorText(), L" RemoteFile: ", entry.name);
        serverLacks(error);
        return false;
    }

    // Only now: after a lost connection or a cancel, the bytes at hand are still good for the next attempt.
    if (writer.GetByteCount() > 0 && !writer.Restart())
        return false;
    return receive(data, entry.name, SizeOnServer(data).value_or(entry.size), writer);
}

HINTERNET ComJobFtp::openAt(const std::wstring& remotePath, uint64_t offset)
{
    const auto command = [this](const std::wstring& text, HINTERNET* data = nullptr) {
        return FtpCommandW(connection_.get(), data != nullptr, FTP_TRANSFER_TYPE_BINARY, text.c_str(), 0,
                           data);
    };
    if (!command(Concat(L"REST ", offset)))
        return nullptr;

    HINTERNET data = nullptr;
    if (command(L"RETR " + remotePath, &data) && data)
        return data;

    // The server may keep the offset for the next RETR, which is to start at the beginning.
    command(L"REST 0");
    return nullptr;
}

HINTERNET ComJobFtp::openFile(const std::wstring& remotePath, DWORD access)
{
    return FtpOpenFileW(connection_.get(), remotePath.c_str(), access,
                        FTP_TRANSFER_TYPE_BINARY | INTERNET_FLAG_NO_CACHE_WRITE, 0);
}

bool ComJobFtp::receive(const InternetRequest& data, const std::wstring& remotePath, uint64_t expected,
                        WriteLocalEntity& writer)
{
    monitor.bytesTotal = expected;
    monitor.bytesDone = 0;
    // Only reading on to the end shows a file that has grown since it was listed.
    const BlockCopyResult result =
        CopyBlocks(control, {.blockSize = DownloadBlockSize, .progress = &monitor.bytesDone},
                   std::bind_front(&InternetRequest::read, &data),
                   [&](std::string_view block) { return WriteDownloadBlock(writer, block, monitor); });
    // A cancel needs no line, and the writer has said why a write failed.
    if (result.end == BlockCopyResult::End::ReadFailed)
        return fail(L"InternetReadFile failed ", getInternetErrorText(), L" RemoteFile: ", remotePath);
    if (!result.isComplete())
        return false;
    // The server ends the data connection the same way when it breaks off.
    if (result.copied != expected)
        return fail(L"Transfer of ", remotePath, L" ended after ", result.copied, L" of ", expected,
                    L" bytes");
    return writer.Commit();
}

bool ComJobFtp::uploadFile(const std::wstring& remotePath, const std::wstring& localPath)
{
    if (!checkArgument(remotePath))
        return false;

    const UniqueHandle file = OpenFileHandle(localPath, GENERIC_READ, FILE_SHARE_WRITE);
    const std::optional<uint64_t> size = file ? GetOpenFileSize(file.get()) : std::nullopt;
    if (!size)
        return fail(L"uploadFile could not read file ", localPath, L" Error ", LastErrorText());
    if (!sendFile(file.get(), *size, remotePath, localPath))
        return false;

    // The server may still refuse the data after it has taken all of it.
    if (const std::optional<std::wstring> refusal = RefusalOfClosedTransfer())
        return fail(L"The server did not take the upload ", remotePath, L": ", *refusal);
    return true;
}

bool ComJobFtp::sendFile(HANDLE file, uint64_t size, const std::wstring& remotePath,
                         const std::wstring& localPath)
{
    const InternetRequest data(connection_, openFile(remotePath, GENERIC_WRITE));
    if (!data)
        return fail(L"FtpOpenFile failed error ", getInternetErrorText(), L" FileName ", remotePath);

    monitor.bytesTotal = size;
    const BlockCopyResult result =
        CopyBlocks(control, {.blockSize = UploadBlockSize, .length = size, .progress = &monitor.bytesDone},
                   std::bind_front(ReadBlock, file), std::bind_front(&InternetRequest::write, &data));
    if (result.end == BlockCopyResult::End::WriteFailed)
        return fail(L"InternetWriteFile failed error ", getInternetErrorText(), L" FileName ", remotePath);
    if (result.end == BlockCopyResult::End::ReadFailed || result.end == BlockCopyResult::End::TooShort)
        return fail(L"uploadFile could not read file ", localPath, L" Error ", LastErrorText());
    return result.isComplete();
}

bool ComJobFtp::ScanDir(const std::wstring& folder, const std::wstring& prefix, FileList& list)
{
    if (!control.waitWhileSuspended() || !setServerDirectory(folder))
        return false;

    // The connection carries one listing at a time, so the subfolders come after it.
    const size_t listedBefore = list.size();
    const std::optional<std::vector<std::wstring>> subfolders = listCurrentFolder(folder, prefix, list);
    if (!subfolders)
        return false;

    const bool holdsFile = list.size() > listedBefore;
    for (const std::wstring& name : *subfolders)
    {
        if (!ScanDir(Concat(folder, L'/', name), JoinRemote(prefix, name), list))
            return false;
    }
    if (!holdsFile && !prefix.empty())
        list.Add(EnsureDelimiter(prefix, L'/'), 0, 0, true);

    setServerDirectory(L"..");
    return true;
}

std::optional<std::vector<std::wstring>> ComJobFtp::listCurrentFolder(const std::wstring& folder,
                                                                      const std::wstring& prefix,
                                                                      FileList& list)
{
    std::optional<std::vector<std::wstring>> subfolders = readListing(folder, prefix, list);
    // WinINet ends a listing that the server broke off as it ends a whole one, and only the server's final
    // reply tells the two apart.
    const std::optional<std::wstring> refusal = subfolders ? RefusalOfClosedTransfer() : std::nullopt;
    if (!refusal)
        return subfolders;

    fail(L"ScanDir failed ", *refusal, L" DirName: ", folder);
    serverLacks(ERROR_NO_MORE_FILES);
    return std::nullopt;
}

std::optional<std::vector<std::wstring>> ComJobFtp::readListing(const std::wstring& folder,
                                                                const std::wstring& prefix, FileList& list)
{
    std::vector<std::wstring> subfolders;
    WIN32_FIND_DATAW found{};
    const InternetRequest search(connection_,
                                 FtpFindFirstFileW(connection_.get(), nullptr, &found, FreshListing, 0));
    for (bool more = static_cast<bool>(search); more; more = InternetFindNextFileW(search.get(), &found))
    {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        // At once, because the name of a folder goes into a command before the list is complete.
        if (!CheckListedNames({EntryOf(name, found)}))
            return std::nullopt;

        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            subfolders.push_back(name);
            log.info(L"Added directory to download ", name);
            continue;
        }
        list.push_back(EntryOf(JoinRemote(prefix, name), found));
        log.info(L"Added file to download ", list.back().name);
    }

    const DWORD error = GetLastError();
    if (IsEndOfListing(error))
        return subfolders;
    fail(L"ScanDir failed ", LastErrorText(), L" DirName: ", folder);
    serverLacks(error);
    return std::nullopt;
}

ComJob::Presence ComJobFtp::searchFile(const std::wstring& remotePath, WIN32_FIND_DATAW* found)
{
    if (!checkArgument(remotePath))
        return Presence::Unknown;

    WIN32_FIND_DATAW unused{};
    const InternetRequest search(connection_, FtpFindFirstFileW(connection_.get(), remotePath.c_str(),
                                                                found ? found : &unused, FreshListing, 0));
    if (search)
        return Presence::Found;

    const DWORD error = GetLastError();
    fail(L"searchFile failed for ", remotePath, L". ", getInternetErrorText());
    return serverLacks(error) ? Presence::Missing : Presence::Unknown;
}

bool ComJobFtp::setServerDirectory(const std::wstring& folder)
{
    if (!checkArgument(folder))
        return false;
    if (FtpSetCurrentDirectoryW(connection_.get(), folder.c_str()))
        return true;

    const DWORD error = GetLastError();
    fail(L"could not set server directory ", folder, L" ", getInternetErrorText());
    serverLacks(error);
    return false;
}

bool ComJobFtp::serverLacks(DWORD error)
{
    if (!running())
        return false;
    if (ServerLacksFile(error))
        return true;

    noteUnansweredQuestion();
    return false;
}

bool ComJobFtp::checkArgument(const std::wstring& name)
{
    const size_t lineBreak = name.find_first_of(LineBreaks);
    return lineBreak == std::wstring::npos ||
           fail(L"A name holds a line break after ", name.substr(0, lineBreak));
}

std::wstring ComJobFtp::remotePathOf(const std::wstring& name) const
{
    return remoteDir_ + WithSlashes(name);
}
