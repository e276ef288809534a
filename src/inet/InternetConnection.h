#pragma once

#include "inet/Internet.h"
#include "jobs/ComJobDescription.h"

#include <atomic>
#include <optional>
#include <span>
#include <string_view>

/// A WinINet connection on the shared session. It belongs to one worker, but any thread may close it, which
/// makes the worker's call fail. Each handle is closed exactly once, whoever comes first.
class InternetConnection
{
public:
    InternetConnection() = default;
    InternetConnection(const InternetConnection&) = delete;
    InternetConnection& operator=(const InternetConnection&) = delete;
    ~InternetConnection() { close(); }

    /// `service` is an INTERNET_SERVICE value. After a failure the thread's last error tells why.
    [[nodiscard]] bool open(const ServerCredentials& credentials, INTERNET_PORT port, DWORD service);
    /// Closes the request at work too. True for the one caller that found the connection open.
    bool close();

    /// Null while the connection is closed.
    HINTERNET get() const { return connection_; }

private:
    friend class InternetRequest;
    std::atomic<HINTERNET> connection_ = nullptr;
    std::atomic<HINTERNET> request_ = nullptr;
};

/// Owns a handle that was opened on a connection: an HTTP request, an FTP file or an FTP search. A connection
/// has one at a time.
///
/// WinINet closes such a handle along with its connection and soon gives its value to another job, so the
/// handle is kept in the connection, and is null here once that is closed.
class InternetRequest
{
public:
    InternetRequest(InternetConnection& connection, HINTERNET handle);
    InternetRequest(const InternetRequest&) = delete;
    InternetRequest& operator=(const InternetRequest&) = delete;
    /// Leaves the thread's last error as it was.
    ~InternetRequest();

    explicit operator bool() const { return get() != nullptr; }
    HINTERNET get() const { return handle_; }

    /// One read, as a BlockReader does it. The number of bytes, which is 0 at the end; none when it failed.
    std::optional<size_t> read(std::span<char> block) const;
    /// One write. False unless the whole block was taken.
    bool write(std::string_view block) const;
    /// Ends an HTTP request that was not wholly written, at once and without its answer, so that its
    /// connection is closed instead of being kept for the next request. True when the server had already
    /// asked for an account: then the request is to be sent again, and WinINet sends the account with it.
    /// A request that cannot be ended at once is closed, and its connection with it. Leaves the thread's last
    /// error as it was.
    [[nodiscard]] bool abandon() const;

private:
    bool setReceiveTimeout(DWORD milliseconds) const;
    /// Never waits on the request. Always false.
    bool closeWithConnection() const;

    InternetConnection& connection_;
    std::atomic<HINTERNET>& handle_;
};
