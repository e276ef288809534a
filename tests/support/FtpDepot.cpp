#include "support/FtpDepot.h"

#include "support/NetworkProvider.h"

#include <wininet.h>

#include <cstdio>

namespace
{
/// Wine cuts a listed name at its first blank. So the server lists this character in place of a blank, and
/// the two calls that read a listing change it back.
constexpr wchar_t ListedBlank = L'\u00a0';

constexpr auto Server = R"(
import sys
from pyftpdlib import authorizers, filesystems, handlers, servers
root, port, user, password = sys.argv[1:]

# WinINet speaks the machine's code page, not UTF-8.
CODE_PAGE = "cp1252"

class Files(filesystems.AbstractedFS):
    def format_list(self, *arguments, **options):
        for line in super().format_list(*arguments, **options):
            *facts, name = line.decode().split(None, 8)
            yield " ".join(facts + [name.replace(" ", "\xa0")]).encode(CODE_PAGE)

class Handler(handlers.FTPHandler):
    authorizer = authorizers.DummyAuthorizer()
    abstracted_fs = Files
    auth_failed_timeout = 0

    def decode(self, data):
        return data.decode(CODE_PAGE)

    def ftp_RETR(self, file):
        # As other servers do. This one would send the file over the next data connection that comes.
        if not self.data_channel:
            return self.respond("425 Use PORT or PASV first.")
        return super().ftp_RETR(file)

Handler.authorizer.add_user(user, password, root, perm="elrdw")
servers.FTPServer(("127.0.0.1", int(port)), Handler).serve_forever()
)";

void RestoreBlanks(void* found)
{
    std::ranges::replace(static_cast<WIN32_FIND_DATAW*>(found)->cFileName, ListedBlank, L' ');
}

ImportReplacement FindFirstWithBlanks()
{
    return REPLACE_IMPORT(FtpFindFirstFileW, [](auto real, HINTERNET connection, const wchar_t* path,
                                                WIN32_FIND_DATAW* found, auto... rest) {
        std::wstring listed = path ? path : L"";
        std::replace(listed.begin() + (listed.rfind(L'/') + 1), listed.end(), L' ', ListedBlank);
        const HINTERNET search = real(connection, path ? listed.c_str() : nullptr, found, rest...);
        RestoreBlanks(found);
        return search;
    });
}

ImportReplacement FindNextWithBlanks()
{
    return REPLACE_IMPORT(InternetFindNextFileW, [](auto real, HINTERNET search, void* found) {
        const BOOL more = real(search, found);
        RestoreBlanks(found);
        return more;
    });
}

/// Empty once the connection has ended.
std::string ReceiveLine(SOCKET connection)
{
    std::string text;
    for (char byte = 0; byte != '\n'; text += byte)
    {
        if (recv(connection, &byte, 1, 0) != 1)
            return {};
    }
    return text;
}
} // namespace

FtpDepot::FtpDepot(const Folder& root)
    : findFirst_(FindFirstWithBlanks()), findNext_(FindNextWithBlanks()),
      server_({"/usr/bin/python3", "-c", Server, LinuxPath(root.makeFolder()), std::to_string(serverPort_),
               ToUtf8(DepotUser), ToUtf8(DepotPassword)},
              serverPort_),
      front_([this](SOCKET agent) { serve(agent); })
{
}

ProtocolEntry FtpDepot::entry() const
{
    return EntryFor(L"FTP", L"", {{L"Port", std::to_wstring(front_.port())}});
}

std::vector<std::string> FtpDepot::commands(const std::string& verb) const
{
    const std::lock_guard lock(mutex_);
    std::vector<std::string> found = commands_;
    std::erase_if(found, [&](const std::string& command) { return !command.starts_with(verb); });
    return found;
}

void FtpDepot::replaceFinalReply(const std::string& verb, const std::string& reply)
{
    script(verb, reply, false);
}

void FtpDepot::replaceFirstReply(const std::string& verb, const std::string& reply)
{
    script(verb, reply, true);
}

void FtpDepot::script(const std::string& verb, const std::string& reply, bool firstReply)
{
    const std::lock_guard lock(mutex_);
    scriptedVerb_ = verb;
    scriptedReply_ = reply;
    scriptsFirstReply_ = firstReply;
}

void FtpDepot::serve(SOCKET agent)
{
    // The server makes the data connections. It is told to come here, and the line leads on to the agent.
    std::atomic<uint16_t> agentPort = 0;
    std::atomic<Transfer> transfer = Transfer::Other;
    const TcpServer data([&](SOCKET fromServer) {
        const SOCKET toAgent = ConnectToLoopback(agentPort);
        const RelayFilter cut = dataCut(transfer);
        Forward(toAgent, fromServer, line, cut, cut);
        closesocket(toAgent);
    });

    // Both filters run on this thread, one after the other.
    std::optional<std::string> replacement;
    bool replacesFirst = false;
    std::string partialReply;
    const RelayFilter commands = [&](std::string_view received) -> std::string {
        std::string command(received);
        if (!command.ends_with('\n'))
            command += ReceiveLine(agent);
        {
            const std::lock_guard lock(mutex_);
            commands_.push_back(command.substr(0, command.size() - 2));
            if (!scriptedVerb_.empty() && command.starts_with(scriptedVerb_))
            {
                replacement = scriptedReply_;
                replacesFirst = scriptsFirstReply_;
            }
        }
        if (command.starts_with("LIST") || command.starts_with("NLST"))
            transfer = Transfer::Listing;
        else
            transfer = command.starts_with("STOR") || command.starts_with("APPE") ? Transfer::Upload
                                                                                  : Transfer::Other;

        int high = 0;
        int low = 0;
        if (std::sscanf(command.c_str(), "PORT 127,0,0,1,%d,%d", &high, &low) != 2)
            return command;
        agentPort = static_cast<uint16_t>(high * 256 + low);
        return "PORT 127,0,0,1," + std::to_string(data.port() / 256) + "," +
               std::to_string(data.port() % 256) + "\r\n";
    };
    const RelayFilter replies = [&](std::string_view received) -> std::optional<std::string> {
        partialReply += received;
        std::string passed;
        for (size_t end; (end = partialReply.find('\n')) != std::string::npos; partialReply.erase(0, end + 1))
        {
            const std::string reply = partialReply.substr(0, end + 1);
            // A reply of several lines ends with a line whose code is followed by a blank; 1xx is
            // preliminary.
            const bool isFinal = reply.size() > 3 && reply[3] == ' ' && reply[0] != '1';
            if (!replacement || (!isFinal && !replacesFirst))
            {
                passed += reply;
                continue;
            }
            if (replacement->empty())
                return std::nullopt;
            passed += *std::exchange(replacement, std::nullopt) + "\r\n";
        }
        return passed;
    };

    const SOCKET server = ConnectToLoopback(serverPort_);
    Line replyLine;
    Forward(agent, server, replyLine, commands, replies);
    closesocket(server);
}

RelayFilter FtpDepot::dataCut(const std::atomic<Transfer>& transfer) const
{
    // The server connects as soon as it is told where, before the command that the connection is for. So the
    // cut is chosen when the first data comes.
    std::optional<std::pair<uint64_t, size_t>> limits;
    uint64_t bytesPassed = 0;
    size_t linesPassed = 0;
    return [=, this, &transfer](std::string_view data) mutable {
        if (!limits)
            limits = {transfer == Transfer::Upload ? uploadBytes_.load() : UINT64_MAX,
                      transfer == Transfer::Listing ? listingLines_.load() : SIZE_MAX};
        const auto [bytes, lines] = *limits;

        size_t kept = linesPassed == lines ? 0 : std::min<uint64_t>(data.size(), bytes - bytesPassed);
        for (size_t at = 0; lines != SIZE_MAX && at < kept; ++at)
        {
            if (data[at] == '\n' && ++linesPassed == lines)
                kept = at + 1;
        }
        bytesPassed += kept;
        return std::optional<std::string>(data.substr(0, kept));
    };
}
