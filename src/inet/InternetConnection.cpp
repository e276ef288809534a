#include "inet/InternetConnection.h"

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
    : handle_(connection.request_)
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

void InternetRequest::abandon() const
{
    const HINTERNET handle = get();
    if (!handle)
        return;

    // Closing the handle alone would leave the half-written connection to the next request, and ending the
    // request waits for an answer that does not come. A request that gets no answer loses its connection.
    const DWORD error = GetLastError();
    DWORD shortest = 1;
    InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &shortest, sizeof shortest);
    HttpEndRequestW(handle, nullptr, 0, 0);
    SetLastError(error);
}
