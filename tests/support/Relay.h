#pragma once

#include "support/Line.h"
#include "support/TcpServer.h"

/// Sees what a client has sent, and answers what its server gets in place of it.
using RequestFilter = std::function<std::string(std::string_view)>;

/// Passes data both ways until either side ends. What the server sends goes over the line.
void Forward(SOCKET client, SOCKET server, Line& line, const RequestFilter& filter = nullptr);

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
