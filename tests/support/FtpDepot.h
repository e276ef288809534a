#pragma once

#include "support/DepotServer.h"
#include "support/ImportReplacement.h"
#include "support/Linux.h"
#include "support/TcpServer.h"

/// A depot on a real FTP server. Listings and files reach the agent over the line; commands and replies do
/// not. It tells times to the minute for recent files, and to the day for all others.
class FtpDepot : public DepotServer
{
public:
    /// Make it after the code under test is loaded, and only one at a time.
    explicit FtpDepot(const Folder& root);

    ProtocolEntry entry() const override;
    /// Closes the port and every connection.
    void stop() { front_.stop(); }

    /// The commands that began with `verb`, such as "RETR /dds/site.dds", in the order of their arrival.
    std::vector<std::string> commands(const std::string& verb = "") const;

private:
    void serve(SOCKET agent);

    const ImportReplacement findFirst_;
    const ImportReplacement findNext_;
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    const uint16_t serverPort_ = FreePort();
    LinuxServer server_;
    TcpServer front_;
};
