#include "inet/ws/requests/WSJob.h"

#include "foundation/files/Files.h"
#include "foundation/text/Text.h"

bool WSJob::failToConvert(const std::wstring& text) const
{
    log.error(L"Could not convert ", text, L" to a narrow text");
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return false;
}

bool WSJob::malformed()
{
    SetLastError(ERROR_INVALID_DATA);
    return false;
}

UnixTime WSJob::localTimeOf(const std::wstring& path)
{
    return GetFileWriteTime(path).value_or(-1);
}

bool WSJob::append(std::string& body, const std::wstring& text) const
{
    const std::optional<std::string> narrow = WideToAnsi(text);
    if (!narrow)
        return failToConvert(text);

    body.append(*narrow).push_back('\0');
    return true;
}

bool WSJob::append(std::string& body, std::string_view bytes)
{
    body.append(bytes);
    return true;
}
