#include "smb/ComJobSmb.h"

#include "foundation/files/Files.h"
#include "foundation/text/Text.h"

namespace
{
/// Unlike its destructor, this tells whether the file was closed. The owner lets go of the handle in any
/// case: once CloseHandle has been called, the value may already name another object of the process.
bool Close(UniqueHandle& file)
{
    return CloseHandle(file.release());
}

/// One read of the whole file. None, with the thread's last error set, when it brings nothing of a file that
/// is not empty.
std::optional<std::string> ReadFromStart(HANDLE file)
{
    const std::optional<uint64_t> size = GetOpenFileSize(file);
    if (!size)
        return std::nullopt;
    if (*size > MAXDWORD)
    {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return std::nullopt;
    }

    std::string content(*size, '\0');
    if (content.empty())
        return content;

    const std::optional<size_t> count = SeekTo(file, 0) ? ReadBlock(file, content) : std::nullopt;
    if (!count)
        return std::nullopt;
    if (*count == 0)
    {
        SetLastError(ERROR_HANDLE_EOF);
        return std::nullopt;
    }

    content.resize(*count);
    return content;
}
} // namespace

bool ComJobSmb::failWithSystemError(const auto&... what)
{
    const DWORD error = GetLastError();
    monitor.errorCode = static_cast<JobErrorCode>(error);
    return fail(what..., L": ", GetErrorText(error));
}

std::wstring ComJobSmb::tokenFilePath() const
{
    return Concat(getRemoteDir(), L'\\', description.getRemoteFileName());
}

TokenFile* ComJobSmb::reachTokenFile(const std::wstring& shownAs)
{
    TokenFile* file = description.attachment.remoteFile.get();
    if (file && file->state == Protocol::WebService)
    {
        fail(L"File ", shownAs, L" was opened through the web service.");
        return nullptr;
    }

    const bool hasRecord = file && (description.jobType != JobType::OpenRemoteFile || file->internId != 0);
    if (hasRecord && CreateDirectoryPath(tokenFilePath(), PathNames::File))
        return file;

    fail(L"Wrong remote path for file ", shownAs, L".");
    return nullptr;
}

bool ComJobSmb::openRemoteFile()
{
    const std::wstring path = tokenFilePath();
    TokenFile* file = reachTokenFile(path);
    if (!file)
        return false;

    const auto access = static_cast<DWORD>(description.getNumber(JobKey::FileAccess));
    const auto share = static_cast<DWORD>(description.getNumber(JobKey::FileShare));
    const auto mode = static_cast<DWORD>(description.getNumber(JobKey::FileMode));
    UniqueHandle handle = OpenFileHandle(path, access, share, OPEN_ALWAYS, mode);
    if (!handle)
        return failWithSystemError(L"Error creating ", path);

    if (!file->SetFromHandle(handle, path))
    {
        fail(L"Error creating ", path, L": ", LastErrorText());
        if (!Close(handle))
            return fail(L"Error closing ", path, L": ", LastErrorText());

        log.info(L"File ", description.getRemoteFileName(), L" closed.");
        return false;
    }

    log.info(L"File ", description.getRemoteFileName(), L" with access ", access, L", share ", share,
             L" and mode ", mode, L" successful created.");
    monitor.filesDone = file->internId;
    return true;
}

bool ComJobSmb::readRemoteFile()
{
    const std::wstring path = tokenFilePath();
    const TokenFile* file = reachTokenFile(path);
    if (!file)
        return false;

    const std::optional<std::string> content =
        file->fileHandle ? ReadFromStart(file->fileHandle.get()) : std::string();
    if (!content)
        return failWithSystemError(L"Error reading from ", path);

    if (content->empty())
        log.info(L"File ", path, L" empty.");
    else
        log.info(content->size(), L" bytes read from file ", path, L".");
    monitor.filesDone = 1;
    monitor.bytesDone = content->size();
    description.data = content->substr(0, content->find('\0'));
    return true;
}

bool ComJobSmb::writeRemoteFile()
{
    const std::wstring path = tokenFilePath();
    const TokenFile* file = reachTokenFile(path);
    if (!file)
        return false;

    const HANDLE handle = file->fileHandle.get();
    if (!SeekTo(handle, 0) || !SetEndOfFile(handle))
        return fail(L"File ", path, L" can't be truncated: ", LastErrorText());

    const std::wstring text = description.getData();
    const std::string_view withNul(description.data.c_str(), description.data.size() + 1);
    if (WriteBlock(handle, withNul) != withNul.size())
        return failWithSystemError(L"Error writing ", text, L" to ", path);

    log.info(withNul.size(), L" bytes written to file ", description.getRemoteFileName(), L".");
    monitor.filesDone = static_cast<uint32_t>(withNul.size());
    return true;
}

bool ComJobSmb::closeRemoteFile()
{
    const std::wstring path = tokenFilePath();
    const std::wstring name = description.getRemoteFileName();
    TokenFile* file = reachTokenFile(name);
    if (!file)
        return false;
    if (!Close(file->fileHandle))
        return failWithSystemError(L"Error closing file handle ", path);

    log.info(L"File ", name, L" closed.");
    monitor.filesDone = 1;
    return true;
}
