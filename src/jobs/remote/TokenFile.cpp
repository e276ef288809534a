#include "jobs/remote/TokenFile.h"

#include "foundation/files/Files.h"
#include "foundation/system/Machine.h"
#include "foundation/text/Concat.h"
#include "foundation/text/Text.h"

TokenFile::TokenFile(std::wstring fileName, int32_t lifetimeSeconds)
    : name(std::move(fileName)), cacheEndTime(UnixNow() + lifetimeSeconds)
{
}

bool TokenFile::SetFromHandle(UniqueHandle& handle, const std::wstring& path)
{
    const std::optional<uint64_t> fileSize = GetOpenFileSize(handle.get());
    const std::optional<UnixTime> time = fileSize ? GetOpenFileTime(handle.get()) : std::nullopt;
    if (!fileSize || !time)
        return false;

    fullPath = path;
    state = Protocol::Smb;
    fileHandle = std::move(handle);
    size = static_cast<int64_t>(*fileSize);
    lastWriteTime = *time;
    return true;
}

std::optional<std::string> TokenFile::Pack() const
{
    std::string record;
    for (const std::wstring& text : {GetClientId(), fullPath, sharedFileName})
    {
        const std::optional<std::string> narrow = WideToAnsi(text);
        if (!narrow)
            return std::nullopt;
        record.append(*narrow).push_back('\0');
    }
    for (const int64_t handle : {sharedFileHandle, serverHandle})
        record.append(reinterpret_cast<const char*>(&handle), sizeof handle);
    return record;
}

void TokenFile::Unpack(StreamReader& answer)
{
    // The answer has the two handles the other way round than the request.
    serverHandle = answer.ReadInt64();
    sharedFileHandle = answer.ReadInt64();
    size = answer.ReadInt64();
    lastWriteTime = answer.ReadInt64();
    sharedFileName = AnsiToWideAlloc(answer.ReadString()).value_or(L"");
}

std::wstring TokenFile::ToString() const
{
    std::wstring text =
        Concat(L"\nTokenFile '", name, L"' with intern Id: ", internId, L". Connection cache time ends: ",
               UnixTimeText(cacheEndTime), L"Full path ", fullPath, L">, file size: ", size,
               L", last write time: ", UnixTimeText(lastWriteTime));
    if (state != Protocol::WebService)
        text += Concat(L"\nFile handle <", reinterpret_cast<int64_t>(fileHandle.get()));
    if (state != Protocol::Smb)
    {
        text += Concat(L", seconds to life ", secondsToLife, L", Shared file name ", sharedFileName,
                       L", shared file handle ", sharedFileHandle, L"\nPID of Process creating file handle ",
                       GetCurrentProcessId());
    }
    return text;
}

std::wstring GetClientId()
{
    return Concat(GetJoinDomainName(), L'\\', GetLocalComputerName(), L'<', GetCurrentProcessId(), L'>');
}
