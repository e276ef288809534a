#pragma once

#include "inet/InternetConnection.h"

/// The connection of one HTTP or web-service job to its server.
class ComPeerRemoteHttp
{
public:
    /// Takes the job's server and account, and its parameters Port and Secure.
    explicit ComPeerRemoteHttp(const ComJobDescription& description);

    /// The server is not contacted before the first request. A failure is traced, and leaves its Windows
    /// error in `error` when that is given.
    [[nodiscard]] bool connect(DWORD* error = nullptr);
    /// May come from another thread, to make the worker's call fail. Always true.
    bool disconnect();

    bool isSecure() const { return secure_; }

    /// A request whose answer is not cached, over TLS when the job asks for that. `flags` are further
    /// INTERNET_FLAG values. When it cannot be opened it is false, and the thread's last error tells why.
    InternetRequest openRequest(const wchar_t* verb, const std::wstring& path, DWORD flags = 0,
                                const wchar_t** acceptTypes = nullptr);

private:
    const ServerCredentials credentials_;
    const bool secure_;
    const INTERNET_PORT port_;
    InternetConnection connection_;
};
