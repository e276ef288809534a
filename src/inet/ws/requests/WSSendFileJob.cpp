#include "inet/ws/requests/WSSendFileJob.h"

#include "foundation/files/Files.h"
#include "foundation/text/Text.h"

WSSendFileJob::WSSendFileJob(std::wstring localPath, std::wstring target)
    : WSJob(L"Job WebService SendFile"), localPath_(std::move(localPath)), target_(std::move(target))
{
}

std::optional<std::string> WSSendFileJob::PrepareData()
{
    // A log may still be open for writing.
    const UniqueHandle file = OpenFileHandle(localPath_, GENERIC_READ, FILE_SHARE_WRITE);
    if (!file)
        return failAt(L"OpenFile", GetLastError());

    const std::optional<uint64_t> size = GetOpenFileSize(file.get());
    if (!size)
        return failAt(L"GetFileSize", GetLastError());

    std::optional<std::string> body = pack(target_);
    if (!body)
        return std::nullopt;

    const size_t start = body->size();
    if (*size > WsLargestRequestBody - start)
        return failAt(L"GetFileSize", ERROR_FILE_TOO_LARGE);

    body->resize(start + *size);
    const std::optional<size_t> count = ReadBlock(file.get(), std::span(*body).subspan(start));
    if (count != size)
        return failAt(L"ReadFile", count ? ERROR_HANDLE_EOF : GetLastError());
    return body;
}

std::nullopt_t WSSendFileJob::failAt(const wchar_t* step, DWORD error) const
{
    log.error(step, L" failed ", GetErrorText(error), L" FileName ", localPath_);
    SetLastError(error);
    return std::nullopt;
}
