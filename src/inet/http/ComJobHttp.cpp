#include "inet/http/ComJobHttp.h"

#include "foundation/files/Files.h"
#include "foundation/files/Path.h"
#include "foundation/files/WriteLocalEntity.h"
#include "foundation/system/ScopeExit.h"
#include "foundation/text/Text.h"
#include "inet/UrlPath.h"
#include "jobs/transport/BlockCopy.h"

#include <array>

namespace
{
constexpr size_t DownloadBlockSize = 16384;
constexpr size_t UploadBlockSize = 4096;

/// The configured folder stays as it is written; what the request adds to it is encoded.
std::wstring RemotePathOf(const ComJobDescription& description)
{
    std::wstring path = WithSlashes(description.getConfiguredRemoteDir());
    const auto append = [&path](const std::wstring& name) {
        path += (path.ends_with(L'/') ? L"" : L"/") + PercentEncodePath(name);
    };

    if (const std::optional<std::wstring> subfolder = description.getRemoteSubfolder())
        append(*subfolder);
    if (description.jobType == JobType::Package)
        append(description.getPackagePath());
    append(description.getRemoteFileName());
    return path;
}

std::optional<uint64_t> QueryContentLength(HINTERNET request)
{
    // As a number, WinINet would cut the length to 32 bits.
    std::array<wchar_t, 32> text{};
    DWORD size = sizeof text;
    if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text.data(), &size, nullptr))
        return std::nullopt;
    return static_cast<uint64_t>(ParseInteger(text.data()));
}

bool StartUpload(HINTERNET request, uint64_t size)
{
    if (size > MAXDWORD)
    {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }

    INTERNET_BUFFERSW body{};
    body.dwStructSize = sizeof body;
    body.dwBufferTotal = static_cast<DWORD>(size);
    return HttpSendRequestExW(request, &body, nullptr, HSR_INITIATE, 0);
}
} // namespace

ComJobHttp::ComJobHttp(const JobContext& context)
    : ComJob(context, L"Job Http"), remotePath_(RemotePathOf(description)),
      localPath_(WithBackslashes(JoinPath(description.getLocalRoot(), description.getLocalFileName()))),
      peer_(description)
{
}

ComJobHttp::~ComJobHttp()
{
    log.info(L"Transport Http destroying");
}

bool ComJobHttp::run()
{
    log.info(L"Transport Http starting");
    monitor.setProtocol(L"HTTP");
    if (!running() || !connect())
        return false;

    const ScopeExit hangUp([this] { disconnect(); });
    if (!transfer())
        return false;

    log.info(L"Transport Http transfer successful");
    return true;
}

bool ComJobHttp::connect()
{
    log.info(L"Transport Http Remote connecting");
    if (!peer_.connect())
        return false;

    log.info(L"Transport Http Remote connected");
    return true;
}

bool ComJobHttp::disconnect()
{
    log.info(L"Transport Http Remote disconnecting");
    return peer_.disconnect();
}

bool ComJobHttp::transfer()
{
    const bool single = description.kind == JobKind::Single;
    switch (description.jobType)
    {
    case JobType::ConfigFile:
        return countAsOneFile(&ComJobHttp::downloadFile);
    case JobType::LogUpload:
    case JobType::Send:
        return countAsOneFile(&ComJobHttp::uploadFile);
    case JobType::Package:
        return single ? downloadFile() : fail(L"COM_TASK_SYNC not implemented");
    case JobType::FileExists:
        return single ? searchFile() : fail(L"File exists check for a list not implemented");
    case JobType::FileCheck:
        return downloadFile();
    default:
        return false;
    }
}

bool ComJobHttp::countAsOneFile(bool (ComJobHttp::*step)())
{
    monitor.filesTotal = 1;
    monitor.filesDone = 0;
    if (!(this->*step)())
        return false;

    monitor.filesDone = 1;
    return true;
}

bool ComJobHttp::downloadFile()
{
    if (!CreateDirectoryPath(localPath_, PathNames::File))
        return fail(L"Could not write file ", localPath_);

    WriteLocalEntity writer(localPath_, std::nullopt, std::nullopt);
    if (writer.GetState() == WriteLocalEntity::State::Error)
        return fail(L"ComJobHttp::downloadFile CreateFile failed error ", LastErrorText(), L" ", localPath_);
    if (!receiveFile(writer) || !writer.Commit())
        return failRequest(L"downloadFile");

    monitor.setResultPath(localPath_);
    return true;
}

bool ComJobHttp::receiveFile(WriteLocalEntity& writer)
{
    const InternetRequest request = openRequest(L"GET");
    if (!send(request, L"downloadFile"))
        return false;

    const std::optional<DWORD> status = QueryHttpStatus(request.get());
    if (!checkStatus(status))
    {
        if (status == HTTP_STATUS_NOT_FOUND)
            deleteIfNotExist(localPath_);
        return false;
    }

    const std::optional<uint64_t> length = QueryContentLength(request.get());
    monitor.bytesTotal = length.value_or(0);
    const BlockCopyResult body =
        CopyBlocks(control, {.blockSize = DownloadBlockSize, .progress = &monitor.bytesDone},
                   std::bind_front(&InternetRequest::read, &request),
                   [&](std::string_view block) { return WriteDownloadBlock(writer, block, monitor); });
    return body.isComplete() && body.copied == length.value_or(body.copied);
}

bool ComJobHttp::uploadFile()
{
    const UniqueHandle file = OpenFileHandle(localPath_, GENERIC_READ, FILE_SHARE_WRITE);
    const std::optional<uint64_t> size = file ? GetOpenFileSize(file.get()) : std::nullopt;
    if (!size)
        return fail(L"ComJobHttp::uploadFile could not open file ", localPath_);
    monitor.bytesTotal = *size;

    const InternetRequest request = openRequest(L"PUT", INTERNET_FLAG_KEEP_CONNECTION);
    if (!request)
        return fail(L"ComJobHttp::uploadFile HttpOpenRequest failed error ", LastErrorText(), L" ",
                    localPath_);
    if (!StartUpload(request.get(), *size))
        return fail(L"ComJobHttp::uploadFile HttpSendRequest failed error ", LastErrorText(), L" Local file ",
                    localPath_, L" Remote file ", remotePath_);

    const BlockCopyResult body = CopyBlocks(
        control, {.blockSize = UploadBlockSize, .length = size, .progress = &monitor.bytesDone},
        std::bind_front(ReadBlock, file.get()), std::bind_front(&InternetRequest::write, &request));
    if (!body.isComplete() || !HttpEndRequestW(request.get(), nullptr, 0, 0))
        return fail(L"ComJobHttp::uploadFile HttpEndRequest failed error ", GetLastError(), L" ", localPath_);
    return checkStatus(QueryHttpStatus(request.get()));
}

bool ComJobHttp::searchFile()
{
    const InternetRequest request = openRequest(L"GET");
    const bool sent = send(request, L"searchFile");
    const std::optional<DWORD> status = sent ? QueryHttpStatus(request.get()) : std::nullopt;
    if (sent && checkStatus(status))
        return true;

    if (status != HTTP_STATUS_NOT_FOUND)
        noteUnansweredQuestion();
    return failRequest(L"searchFile");
}

InternetRequest ComJobHttp::openRequest(const wchar_t* verb, DWORD flags)
{
    std::array<const wchar_t*, 2> anyType{L"*/*", nullptr};
    return peer_.openRequest(verb, remotePath_, flags, anyType.data());
}

bool ComJobHttp::send(const InternetRequest& request, const wchar_t* operation)
{
    return request && (HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0) || failRequest(operation));
}

bool ComJobHttp::failRequest(const wchar_t* operation)
{
    return fail(L"ComJobHttp::", operation, L" HttpOpenRequest failed ", LastErrorText(), L" ", remotePath_);
}

bool ComJobHttp::checkStatus(std::optional<DWORD> status)
{
    if (!status)
        return fail(L"Could not get HTTP query status ", LastErrorText());
    if (status != HTTP_STATUS_OK && status != HTTP_STATUS_CREATED)
        return fail(L"ComJobHttp HttpEndRequest status ", *status);

    log.info(L"ComJobHttp HttpEndRequest status ", *status);
    return true;
}
