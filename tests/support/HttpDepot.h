#pragma once

#include "support/DepotServer.h"
#include "support/Nginx.h"
#include "support/Relay.h"

/// A depot on a real web server. With a certificate it is reached over HTTPS.
class HttpDepot : public DepotServer
{
public:
    explicit HttpDepot(const Folder& root, std::optional<Certificate> certificate = std::nullopt)
        : nginx({.root = root, .certificate = certificate}), secure_(certificate)
    {
    }

    ProtocolEntry entry() const override
    {
        return EntryFor(
            L"HTTP", L"",
            {{L"Port", std::to_wstring(relay.port())}, {L"Secure", secure_ ? L"true" : L"false"}});
    }

    Nginx nginx;
    Relay relay{nginx.port(), line};

private:
    const bool secure_;
};
