#pragma once

#include "support/DepotServer.h"
#include "support/ImportReplacement.h"
#include "support/Linux.h"
#include "support/Relay.h"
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

    /// From now on the agent gets `reply` as the final reply to each command that begins with `verb`, in
    /// place of the server's. An empty reply ends the connection instead.
    void replaceFinalReply(const std::string& verb, const std::string& reply);
    /// The same for the first reply, also when the server's is only preliminary, such as "150" before a
    /// listing.
    void replaceFirstReply(const std::string& verb, const std::string& reply);
    /// From now on each listing breaks off after its first `lines` lines, as when its data connection is cut.
    void cutListingsAfter(size_t lines) { listingLines_ = lines; }
    /// From now on the server gets only the first `bytes` of each upload, as when its data connection is cut.
    /// The agent's writes still succeed.
    void cutUploadsAfter(uint64_t bytes) { uploadBytes_ = bytes; }

private:
    /// What the last command has the data connection carry.
    enum class Transfer
    {
        Other,
        Listing,
        Upload,
    };

    void script(const std::string& verb, const std::string& reply, bool firstReply);
    void serve(SOCKET agent);
    RelayFilter dataCut(const std::atomic<Transfer>& transfer) const;

    const ImportReplacement findFirst_;
    const ImportReplacement findNext_;
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::string scriptedVerb_;
    std::string scriptedReply_;
    bool scriptsFirstReply_ = false;
    std::atomic<size_t> listingLines_ = SIZE_MAX;
    std::atomic<uint64_t> uploadBytes_ = UINT64_MAX;
    const uint16_t serverPort_ = FreePort();
    LinuxServer server_;
    TcpServer front_;
};
