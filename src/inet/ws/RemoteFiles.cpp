// The jobs on a file that the host opens on the depot.

#include "inet/ws/ComJobWSHttp.h"

#include "foundation/files/Path.h"
#include "inet/ws/requests/WSTokenJobs.h"

bool ComJobWSHttp::useRemoteFile(bool (ComJobWSHttp::*operation)(TokenFile&))
{
    TokenFile* token = description.attachment.remoteFile.get();
    if (!token)
        return fail(L"TokenFile is empty");

    // The service knows nothing of a handle on the share, and failing here lets that transport have the job.
    if (description.jobType != JobType::OpenRemoteFile && token->state != Protocol::WebService)
        return fail(L"File ", token->name, L" was not opened through the web service");
    return (this->*operation)(*token);
}

bool ComJobWSHttp::openToken(TokenFile& token)
{
    const auto number = [this](const wchar_t* key) {
        return static_cast<int32_t>(description.getNumber(key));
    };
    const WSOpenToken::Options options{number(JobKey::FileAccess), number(JobKey::FileShare),
                                       number(JobKey::FileMode), number(JobKey::ConnectionCacheTime)};
    const std::wstring path = JoinPath(getTokenDirName(false), description.getRemoteFileName());
    if (!executeTokenRequest(WsCommandCode::OpenToken, WSOpenToken(token, path, options), token))
        return false;

    // A host that follows the notifications finds the handle id here.
    monitor.filesDone = token.internId;
    return true;
}

bool ComJobWSHttp::readToken(TokenFile& token)
{
    if (!executeTokenRequest(WsCommandCode::ReadToken, WSReadToken(token, description.data), token))
        return false;

    monitor.bytesDone = description.data.size();
    return true;
}

bool ComJobWSHttp::writeToken(TokenFile& token)
{
    if (!executeTokenRequest(WsCommandCode::WriteToken, WSWriteToken(token, description.data), token))
        return false;

    description.data.clear();
    return true;
}

bool ComJobWSHttp::closeToken(TokenFile& token)
{
    return executeTokenRequest(WsCommandCode::CloseToken, WSCloseToken(token), token);
}

bool ComJobWSHttp::executeTokenRequest(WsCommandCode command, WSJob&& request, const TokenFile& token)
{
    const bool succeeded = exchange(command, request) == Outcome::Succeeded;
    log.info(token.ToString());
    if (succeeded)
        monitor.filesDone = 1;
    return succeeded;
}
