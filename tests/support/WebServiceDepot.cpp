/*
 * Reads one POST after another from a connection, checks the binary frame in its body, gets the
 * answer from WebService and sends it back in a frame of its own inside an HTTP response. A
 * request that does not parse or a failed send ends the connection, while a bad frame still gets
 * an answer, with status 2. The mutex guards the recorded requests and the change set by tamper(),
 * which the connections' threads share with the test.
 */
#include "support/WebServiceDepot.h"

#include "support/FrameChecksum.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace
{
constexpr size_t HeaderSize = 12;
constexpr uint64_t BlockSize = 256 * 1024;

bool ReceiveMore(SOCKET connection, std::string& received)
{
    char block[16 * 1024];
    const int count = recv(connection, block, sizeof block, 0);
    received.append(block, std::max(count, 0));
    return count > 0;
}

/// The body of the next POST to the service. None when the connection ends or anything else arrives.
std::optional<std::string> ReceivePost(SOCKET connection)
{
    std::string received;
    size_t headEnd = 0;
    // One recv may bring half a head, or a head with the start of its body, so the search runs
    // over all that has arrived. What follows the blank line stays in received as the body's first
    // bytes.
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos)
    {
        if (!ReceiveMore(connection, received))
            return std::nullopt;
    }

    std::string head = received.substr(0, headEnd);
    received.erase(0, headEnd + 4);
    if (!head.starts_with("POST /DORVANE/wsserver.fcgi "))
        return std::nullopt;

    std::ranges::transform(head, head.begin(), [](unsigned char letter) { return std::tolower(letter); });
    // The head is in lower case by now, and the leading line break keeps a longer field name that
    // ends in content-length from matching.
    constexpr std::string_view lengthField = "\r\ncontent-length:";
    const size_t field = head.find(lengthField);
    if (field == std::string::npos)
        return std::nullopt;

    const size_t length = std::strtoull(&head[field + lengthField.size()], nullptr, 10);
    while (received.size() < length)
    {
        if (!ReceiveMore(connection, received))
            return std::nullopt;
    }
    return received;
}
} // namespace

ProtocolEntry WebServiceDepot::entry() const
{
    return {L"WSHTTP", {{L"Port", std::to_wstring(port())}}};
}

void WebServiceDepot::tamper(std::function<void(const Request&, Reply&)> change)
{
    const std::lock_guard lock(mutex_);
    change_ = std::move(change);
}

void WebServiceDepot::answerWith(WebService::Command command, const std::string& body)
{
    // The body is captured by copy, because the change runs later on a connection's thread.
    // Assigning a fresh Reply also drops the service's own status and file.
    tamper([=](const Request& request, Reply& reply) {
        if (request.command == command)
            reply = {{.body = body}};
    });
}

std::vector<WebServiceDepot::Request> WebServiceDepot::requests(WebService::Command command) const
{
    const std::lock_guard lock(mutex_);
    std::vector<Request> matching = requests_;
    std::erase_if(matching, [&](const Request& request) { return request.command != command; });
    return matching;
}

void WebServiceDepot::serve(SOCKET connection)
{
    ++connections_;
    while (const std::optional<std::string> message = ReceivePost(connection))
    {
        if (!send(connection, replyTo(*message)))
            return;
    }
}

WebServiceDepot::Reply WebServiceDepot::replyTo(const std::string& message)
{
    if (message.size() < HeaderSize)
        return {{.status = 2, .body = "Bad frame"}};

    // The command comes from its low byte alone, and the rebuilt header has a zero high byte.
    // Command bytes 05 01 are thus read as 5, rebuilt as 05 00 and refused.
    const Request request{static_cast<uint8_t>(message[2]), message.substr(0, HeaderSize),
                          message.substr(HeaderSize)};
    const std::string rightHeader = "\xAB\x4D" + Wire(request.command) + Wire(FrameChecksum(request.body)) +
                                    Wire(static_cast<uint32_t>(request.body.size()));
    if (request.header != rightHeader)
        return {{.status = 2, .body = "Bad frame"}};

    std::unique_lock lock(mutex_);
    requests_.push_back(request);
    // Copied so that the lock is free when the change runs, which may then call requests() or
    // tamper() without a deadlock.
    const auto change = change_;
    lock.unlock();

    Reply reply{service_.answer(request.command, request.body)};
    if (change)
        change(request, reply);
    return reply;
}

bool WebServiceDepot::send(SOCKET connection, const Reply& reply)
{
    // The agent does not look at the checksum of a download, so the file's bytes are left out of it.
    const uint64_t length = reply.body.size() + reply.fileBytes;
    const std::string header = reply.magic + Wire(reply.status) +
                               Wire(reply.length.value_or(static_cast<uint32_t>(length))) +
                               Wire(reply.checksum.value_or(FrameChecksum(reply.body)));
    std::string data = "HTTP/1.1 " + std::to_string(reply.httpStatus) +
                       " Answer\r\nContent-Length: " + std::to_string(header.size() + length) + "\r\n\r\n" +
                       header + reply.body;

    // The first block goes out with the headers, so that a small file takes one send.
    uint64_t left = reply.fileBytes;
    size_t start = data.size();
    // One pass runs even without a file, to send the headers and body. A file of 600 KiB takes
    // passes of 256, 256 and 88 KiB, the later ones filling data from offset 0.
    do
    {
        const auto wanted = static_cast<DWORD>(std::min(left, BlockSize));
        data.resize(start + wanted);
        DWORD count = 0;
        if (wanted > 0 &&
            (!ReadFile(reply.file.get(), &data[start], wanted, &count, nullptr) || count < wanted))
            return false;
        if (!line.carry(data, [connection](std::string_view piece) { return SendAll(connection, piece); }))
            return false;

        left -= wanted;
        start = 0;
    } while (left > 0);
    return true;
}
