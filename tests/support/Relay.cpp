/*
 * Passes bytes between a client and a server on one thread, until a side closes, a filter answers
 * none or a send fails. A Relay runs this loop on a worker thread of its TcpServer for each
 * accepted client.
 */
#include "support/Relay.h"

void Forward(SOCKET client, SOCKET server, Line& line, const RelayFilter& requests,
             const RelayFilter& answers)
{
    std::vector<char> block(64 * 1024);
    for (;;)
    {
        // Rebuilt each round, because select leaves only the ready sockets in the set. If both are
        // ready, the second waits for the next round.
        fd_set readable{2, {client, server}};
        timeval shortWait{0, 20'000};
        const int ready = select(0, &readable, nullptr, nullptr, &shortWait);
        // Wine's select does not notice that a stopping server has shut a socket down. An empty send does.
        if (ready == 0 && send(client, "", 0, 0) == 0 && send(server, "", 0, 0) == 0)
            continue;
        if (ready <= 0)
            return;

        const SOCKET from = readable.fd_array[0];
        const int count = recv(from, block.data(), static_cast<int>(block.size()), 0);
        if (count <= 0)
            return;

        const std::string_view data(block.data(), count);
        const RelayFilter& filter = from == client ? requests : answers;
        // A filter that answers an empty string swallows the data and keeps the connection.
        const std::optional<std::string> passed = filter ? filter(data) : std::string(data);
        const auto toClient = [client](std::string_view piece) { return SendAll(client, piece); };
        if (!passed || !(from == client ? SendAll(server, *passed) : line.carry(*passed, toClient)))
            return;
    }
}

Relay::Relay(uint16_t serverPort, Line& line)
    : front_([serverPort, &line](SOCKET client) {
          // With no server there, select fails on INVALID_SOCKET and the client is closed at once.
          const SOCKET server = ConnectToLoopback(serverPort);
          Forward(client, server, line);
          closesocket(server);
      })
{
}
