#pragma once

#include "support/Line.h"
#include "support/TcpServer.h"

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
