#include "inet/ws/requests/WSTokenJobs.h"

std::optional<std::string> WSTokenJob::packRecord() const
{
    std::optional<std::string> record = token.Pack();
    if (!record)
        failToConvert(token.fullPath);
    return record;
}

bool WSTokenJob::takeRecord(std::string_view& answer)
{
    // The service may already use what an answer that breaks off carries, so that is kept.
    StreamReader reader(answer);
    try
    {
        token.Unpack(reader);
    }
    catch (const StreamReaderException&)
    {
        return malformed();
    }

    // A record is four numbers and a text with its NUL.
    const size_t end = answer.find('\0', 4 * sizeof(int64_t));
    if (end == std::string_view::npos)
        return malformed();

    answer.remove_prefix(end + 1);
    return true;
}

WSOpenToken::WSOpenToken(TokenFile& tokenFile, std::wstring path, const Options& options)
    : WSTokenJob(L"Job WebService OpenToken", tokenFile), path_(std::move(path)), options_(options)
{
}

std::optional<std::string> WSOpenToken::PrepareData()
{
    const auto [access, share, mode, closeTimeOut] = options_;
    token.fullPath = path_;
    token.secondsToLife = closeTimeOut;

    std::optional<std::string> body = pack(GetClientId(), path_, access, share, mode, closeTimeOut);
    if (body)
    {
        log.info(L"PrepareData for opening file ", path_, L", DesiredFileAccess ", access,
                 L", DesiredFileShare ", share, L", DesiredFileMode ", mode, L", HandleCloseTimeOut ",
                 closeTimeOut, L".");
    }
    return body;
}

bool WSOpenToken::SaveResponse(std::string_view answer)
{
    if (!takeRecord(answer))
        return false;

    token.state = Protocol::WebService;
    log.info(L"Response for opening", token.ToString());
    return true;
}

WSReadToken::WSReadToken(TokenFile& tokenFile, std::string& output)
    : WSTokenJob(L"Job WebService ReadToken", tokenFile), output_(output)
{
}

std::optional<std::string> WSReadToken::PrepareData()
{
    log.info(L"PrepareData for reading ", token.fullPath, L" with handle <", token.serverHandle, L">.");
    return packRecord();
}

bool WSReadToken::SaveResponse(std::string_view answer)
{
    if (!takeRecord(answer))
        return false;

    output_ = answer;
    log.info(L"Response for reading", token.ToString(), L'\n', output_.size(), L" bytes read");
    return true;
}

WSWriteToken::WSWriteToken(TokenFile& tokenFile, std::string data)
    : WSTokenJob(L"Job WebService WriteToken", tokenFile), data_(std::move(data))
{
}

std::optional<std::string> WSWriteToken::PrepareData()
{
    std::optional<std::string> body = packRecord();
    if (!body)
        return std::nullopt;

    body->append(data_);
    log.info(L"PrepareData: ", token.fullPath, L" shared file handle <", token.serverHandle,
             L">, buffer length bytes: ", body->size(), L", text length bytes: ", data_.size());
    return body;
}

bool WSWriteToken::SaveResponse(std::string_view answer)
{
    if (!takeRecord(answer))
        return false;

    log.info(L"Response for writing", token.ToString());
    return true;
}

WSCloseToken::WSCloseToken(TokenFile& tokenFile) : WSTokenJob(L"Job WebService CloseToken", tokenFile) {}

std::optional<std::string> WSCloseToken::PrepareData()
{
    log.info(L"PrepareData for closing ", token.fullPath, L" with handle <", token.serverHandle, L">.");
    return packRecord();
}

bool WSCloseToken::SaveResponse(std::string_view answer)
{
    if (!takeRecord(answer))
        return false;

    log.info(L"Response for closing ", token.ToString());
    return true;
}
