#pragma once

#include "support/DepotServer.h"
#include "support/Nginx.h"
#include "support/Relay.h"
#include "support/TcpServer.h"
#include "support/WebService.h"

/// The web service over HTTP on loopback. Connections stay open, and all that it sends goes over the line.
/// It asks for no account, because Wine cannot log in with a request that is written in parts.
class WebServiceDepot : public DepotServer
{
public:
    struct Request
    {
        uint16_t command;
        std::string header;
        std::string body;
    };

    /// An answer on its way out.
    struct Reply : WebService::Answer
    {
        int httpStatus = 200;
        std::string magic = "\x4D\xAA";
        /// What the header claims in place of the truth.
        std::optional<uint32_t> length;
        std::optional<uint32_t> checksum;
    };

    explicit WebServiceDepot(const Folder& root) : service_(root) {}

    /// It names no remote folders: the service knows where each kind of file lies.
    ProtocolEntry entry() const override;
    uint16_t port() const { return server_.port(); }
    void stop() { server_.stop(); }

    /// Lets `change` see and spoil every reply from now on, on the connection's thread. Null ends that.
    void tamper(std::function<void(const Request&, Reply&)> change);
    /// Gives every request with this command a successful answer with this body.
    void answerWith(WebService::Command command, const std::string& body);

    /// The requests so far with this command.
    std::vector<Request> requests(WebService::Command command) const;
    size_t connectionCount() const { return connections_; }

private:
    void serve(SOCKET connection);
    Reply replyTo(const std::string& message);
    bool send(SOCKET connection, const Reply& reply);

    WebService service_;
    mutable std::mutex mutex_;
    std::function<void(const Request&, Reply&)> change_;
    std::vector<Request> requests_;
    std::atomic<size_t> connections_ = 0;
    TcpServer server_{[this](SOCKET connection) { serve(connection); }};
};

/// The same service over HTTPS: nginx, with the test authority's certificate, passes each request on to it.
/// Its line lies between the agent and nginx, so it carries the encrypted bytes.
class SecureWebServiceDepot : public DepotServer
{
public:
    explicit SecureWebServiceDepot(const Folder& root) : service(root) {}

    ProtocolEntry entry() const override
    {
        return {L"WSHTTP", {{L"Port", std::to_wstring(relay.port())}, {L"Secure", L"true"}}};
    }

    WebServiceDepot service;
    Nginx nginx{{.proxyTo = service.port(), .certificate = Certificate::Trusted, .login = false}};
    Relay relay{nginx.port(), line};
};
