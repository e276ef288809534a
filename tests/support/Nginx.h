#pragma once

#include "support/Folder.h"
#include "support/Linux.h"
#include "support/TestAuthority.h"

#include <optional>

struct NginxOptions
{
    /// The folder that it serves, and into which it takes PUT requests.
    std::optional<Folder> root;
    /// In place of a folder: the loopback port to which it passes every request on.
    uint16_t proxyTo = 0;
    /// With one it speaks HTTPS.
    std::optional<Certificate> certificate;
    /// Whether it asks for DepotUser and DepotPassword.
    bool login = true;
    /// Further directives of its server block.
    std::string directives;
};

/// A real nginx on a loopback port of its own, with all its files in the scratch folder.
class Nginx
{
public:
    explicit Nginx(const NginxOptions& options);

    uint16_t port() const { return port_; }
    void stop() { server_.stop(); }

    /// One line for each request, such as "GET /dds/a%20b.dds 200". A line is written just after its answer.
    std::vector<std::string> requests() const;

private:
    const uint16_t port_ = FreePort();
    const Folder home_ = Scratch() / (L"nginx" + std::to_wstring(port_));
    LinuxServer server_;
};
