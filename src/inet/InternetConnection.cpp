#include "inet/InternetConnection.h"

#include "foundation/system/ScopeExit.h"

namespace
{
bool CloseOnce(std::atomic<HINTERNET>& slot)
{
    const HINTERNET handle = slot.exchange(nullptr);
    if (!handle)
        return false;

    const DWORD error = GetLastError();
    InternetCloseHandle(handle);
    SetLastError(error);
    return true;
}
} // namespace

bool InternetConnection::open(const ServerCredentials& credentials, INTERNET_PORT port, DWORD service)
{
    close();
    const HINTERNET opened =
        InternetConnectW(getInternetSession(), credentials.server.c_str(), port, credentials.user.c_str(),
                         credentials.password.c_str(), service, 0, 0);
    connection_ = opened;
    return opened != nullptr;
}

bool InternetConnection::close()
{
    // Marked closed before its request is closed, so that a request opened meanwhile is not kept (see below).
    std::atomic<HINTERNET> closing = connection_.exchange(nullptr);
    CloseOnce(request_);
    return CloseOnce(closing);
}

InternetRequest::InternetRequest(InternetConnection& connection, HINTERNET handle)
    : connection_(connection), handle_(connection.request_)
{
    handle_ = handle;

    // The connection was closed while the request was being opened. Closing the connection closes the
    // request too, or is about to, and its value may soon be another job's: it must not be closed again here.
    if (!connection.connection_)
        handle_.exchange(nullptr);
}

InternetRequest::~InternetRequest()
{
    CloseOnce(handle_);
}

std::optional<size_t> InternetRequest::read(std::span<char> block) const
{
    DWORD count = 0;
    if (!InternetReadFile(get(), block.data(), static_cast<DWORD>(block.size()), &count))
        return std::nullopt;
    return count;
}

bool InternetRequest::write(std::string_view block) const
{
    DWORD count = 0;
    return InternetWriteFile(get(), block.data(), static_cast<DWORD>(block.size()), &count) &&
           count == block.size();
}

bool InternetRequest::abandon() const
{
    const HINTERNET handle = get();
    if (!handle)
        return false;

    // A request that gets no answer loses its connection, whereas closing the handle alone may leave the
    // half-written connection to the next request. But ending the request waits for an answer that does not
    // come: without the shortest time-out it is only closed.
    const DWORD error = GetLastError();
    const ScopeExit restoreError([error] { SetLastError(error); });
    if (!setReceiveTimeout(1))
        return closeWithConnection();
    if (HttpEndRequestW(handle, nullptr, 0, 0) || GetLastError() != ERROR_INTERNET_FORCE_RETRY)
        return false;

    // The server broke the body off to ask for an account, and its answer has come. The request that is sent
    // again waits for its answer as every request on the connection does.
    DWORD usual = 0;
    DWORD size = sizeof usual;
    if (!InternetQueryOptionW(connection_.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &usual, &size) ||
        !setReceiveTimeout(usual))
        return closeWithConnection();
    return true;
}

bool InternetRequest::setReceiveTimeout(DWORD milliseconds) const
{
    return InternetSetOptionW(get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &milliseconds, sizeof milliseconds);
}

bool InternetRequest::closeWithConnection() const
{
    connection_.close();
    return false;
}
