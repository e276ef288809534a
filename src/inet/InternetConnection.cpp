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
    CloseOnce(request_);
    return CloseOnce(connection_);
}

InternetRequest::InternetRequest(InternetConnection& connection, HINTERNET handle)
    : handle_(connection.request_)
{
    handle_ = handle;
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
