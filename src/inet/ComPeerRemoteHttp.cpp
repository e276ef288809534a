#include "inet/ComPeerRemoteHttp.h"

#include "foundation/Tracer.h"
#include "foundation/text/Text.h"

namespace
{
constexpr Tracer Log{L"Peer remote http"};

INTERNET_PORT PortOf(const ComJobDescription& description, bool secure)
{
    if (const auto port = static_cast<uint32_t>(description.getNumber(L"Port")))
        return static_cast<INTERNET_PORT>(port);
    return secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
}
} // namespace

ComPeerRemoteHttp::ComPeerRemoteHttp(const ComJobDescription& description)
    : credentials_(description.getCredentials()), secure_(description.isParameterTrue(L"Secure")),
      port_(PortOf(description, secure_))
{
}

bool ComPeerRemoteHttp::connect(DWORD* error)
{
    Log.info(L"Try to connect to ", credentials_.server, L" with user ", credentials_.user);
    if (connection_.open(credentials_, port_, INTERNET_SERVICE_HTTP))
        return true;

    const DWORD reason = GetLastError();
    if (error)
        *error = reason;
    return Log.fail(L"Unable to connect to ", credentials_.server, L" with user ", credentials_.user,
                    L". Error : ", GetErrorText(reason));
}

bool ComPeerRemoteHttp::disconnect()
{
    if (connection_.close())
        Log.info(L"Disconnecting from ", credentials_.server);
    return true;
}

InternetRequest ComPeerRemoteHttp::openRequest(const wchar_t* verb, const std::wstring& path, DWORD flags,
                                               const wchar_t** acceptTypes)
{
    flags |= INTERNET_FLAG_NO_CACHE_WRITE | (secure_ ? INTERNET_FLAG_SECURE : 0);
    return {connection_,
            HttpOpenRequestW(connection_.get(), verb, path.c_str(), nullptr, L"", acceptTypes, flags, 0)};
}
