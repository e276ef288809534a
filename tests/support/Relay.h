#pragma once

#include "support/Line.h"
#include "support/TcpServer.h"

#include <optional>
#include <string>

/// Sees what one side has sent, and answers what the other side gets in place of it. None ends the
/// connection.
using RelayFilter = std::function<std::optional<std::string>(std::string_view)>;

/// Passes data both ways until either side ends. What the server sends goes over the line.
void Forward(SOCKET client, SOCKET server, Line& line, const RelayFilter& requests = nullptr,
             const RelayFilter& answers = nullptr);

/// Stands in front of a real server, and sends that server's answers over a Line.
class Relay
{
public:
    Relay(uint16_t serverPort, Line& line);

    uint16_t port() const { return front_.port(); }
    void stop() { front_.stop(); }

private:
    TcpServer front_;
};
