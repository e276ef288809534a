// One request and its answer, over WinINet.

#include "inet/ws/ComJobWSHttp.h"

#include "foundation/text/Text.h"
#include "foundation/time/TransferRateMeter.h"

#include <algorithm>

namespace
{
constexpr auto ServicePath = L"/DORVANE/wsserver.fcgi";
constexpr size_t ChunkSize = 32786;

/// WinINet asks for the request again after each round of a login.
constexpr int MostResends = 3;
} // namespace

bool ComJobWSHttp::executeRequest(WsCommandCode command, WSJob&& request)
{
    return exchange(command, request) == Outcome::Succeeded;
}

ComJobWSHttp::Outcome ComJobWSHttp::exchange(WsCommandCode command, WSJob& request)
{
    if (!control.waitWhileSuspended())
        return Outcome::Failed;

    // Either body may be more than the memory holds.
    Outcome outcome = Outcome::Failed;
    const bool finished = log.guard([&] {
        const std::optional<std::string> body = request.PrepareData();
        if (!body)
        {
            fail(L"PrepareData failed ", LastErrorText());
            return;
        }

        const TransferRateMeter meter;
        std::string answer;
        outcome = postRequest(command, *body, request, answer);
        if (outcome == Outcome::Succeeded && !request.SaveResponse(answer))
        {
            // Most answers that are not streamed are stored as files.
            NoteFailedWrite(monitor);
            fail(L"SaveResponse failed ", LastErrorText());
            outcome = Outcome::Failed;
        }
        bandwidthKbits = meter.StopAndComputeRate(lastPayloadBytes_);
    });
    return finished ? outcome : Outcome::Failed;
}

ComJobWSHttp::Outcome ComJobWSHttp::postRequest(WsCommandCode command, std::string_view body, WSJob& request,
                                                std::string& answer)
{
    const InternetRequest http = peer_.openRequest(L"POST", ServicePath, INTERNET_FLAG_KEEP_CONNECTION);
    if (!http)
    {
        fail(L"HttpOpenRequest failed ", getInternetErrorText());
        return Outcome::Failed;
    }
    return sendRequestData(http, command, body) ? receiveResponse(http, request, answer) : Outcome::Failed;
}

bool ComJobWSHttp::sendRequestData(const InternetRequest& http, WsCommandCode command, std::string_view body)
{
    if (body.size() > WsLargestRequestBody)
        return fail(L"The request is too large: ", body.size(), L" bytes");

    const WsMessageHeader::Request header{
        .command = command, .checksum = calcChecksum(body), .length = static_cast<uint32_t>(body.size())};
    INTERNET_BUFFERSW buffers{};
    buffers.dwStructSize = sizeof buffers;
    buffers.dwBufferTotal = WsMessageHeader::Size + header.length;

    bool sent = true;
    for (int resends = 0;; ++resends)
    {
        if (!HttpSendRequestExW(http.get(), &buffers, nullptr, HSR_INITIATE, 0))
        {
            const DWORD error = GetLastError();
            monitor.errorCode = error == ERROR_INTERNET_NAME_NOT_RESOLVED ? JobErrorCode::NameNotFound
                                                                          : JobErrorCode::Unreachable;
            return fail(L"HttpSendRequestEx failed, error ", error);
        }

        // The depot waits for the rest that was announced, and answers nothing before, unless it wants an
        // account.
        if (!writeMessage(http, header, body))
        {
            if (http.abandon() && resends < MostResends)
                continue;
            return false;
        }
        if (HttpEndRequestW(http.get(), nullptr, 0, 0))
            break;

        if (const DWORD error = GetLastError(); error != ERROR_INTERNET_FORCE_RETRY || resends == MostResends)
        {
            sent = fail(L"HttpEndRequest failed, error ", error);
            break;
        }
    }

    const DWORD status = queryStatusCode(http);
    return status == HTTP_STATUS_OK ? sent : fail(L"HttpEndRequest failed, HTTP Status ", status);
}

bool ComJobWSHttp::writeMessage(const InternetRequest& http, const WsMessageHeader::Request& header,
                                std::string_view body)
{
    // Each write is a call into WinINet and a send of its own, so a message that fits a chunk goes in one.
    const bool written = body.size() <= ChunkSize ? http.write(std::string(WireBytes(header)).append(body))
                                                  : http.write(WireBytes(header)) && http.write(body);
    return written || fail(L"InternetWriteFile failed ", getInternetErrorText());
}

DWORD ComJobWSHttp::queryStatusCode(const InternetRequest& http)
{
    const std::optional<DWORD> status = QueryHttpStatus(http.get());
    if (!status)
        fail(L"Could not get HTTP query status ", LastErrorText());
    return status.value_or(0);
}

ComJobWSHttp::Outcome ComJobWSHttp::receiveResponse(const InternetRequest& http, WSJob& request,
                                                    std::string& answer)
{
    WsMessageHeader::Response header{};
    if (!readHeader(http, header))
        return Outcome::Failed;

    lastPayloadBytes_ = header.length;
    if (header.isSuccess() && request.IsStreamed())
        return streamResponseData(http, header.length, request) ? Outcome::Succeeded : Outcome::Failed;
    if (!readResponseData(http, header, answer))
        return Outcome::Failed;
    if (header.isSuccess())
        return Outcome::Succeeded;

    if (!answer.empty())
        fail(AnsiToWideAlloc(answer).value_or(L""));
    return Outcome::Refused;
}

bool ComJobWSHttp::readHeader(const InternetRequest& http, WsMessageHeader::Response& header)
{
    const std::span bytes(reinterpret_cast<char*>(&header), sizeof header);
    for (size_t received = 0; received < bytes.size();)
    {
        const size_t count = http.read(bytes.subspan(received)).value_or(0);
        if (count == 0)
            return fail(L"InternetReadFile: expected ", bytes.size(), L" bytes, got ", received);
        received += count;
    }
    return header.isFromService() || fail(L"Web Service not available");
}

bool ComJobWSHttp::readResponseData(const InternetRequest& http, const WsMessageHeader::Response& header,
                                    std::string& answer)
{
    // The answer grows with what arrives: the length is only the header's word.
    const BlockCopyResult result = CopyBlocks(
        control, {.blockSize = ChunkSize, .length = header.length, .progress = &monitor.bytesDone},
        [&](std::span<char> block) {
            return http.read(block.first(std::min(block.size(), header.length - answer.size())));
        },
        [&](std::string_view block) {
            answer.append(block);
            return true;
        });
    if (!result.isComplete())
        return fail(L"InternetReadFile failed", getInternetErrorText());
    return answer.empty() || calcChecksum(answer) == header.checksum;
}

bool ComJobWSHttp::streamResponseData(const InternetRequest& http, uint32_t length, WSJob& request)
{
    const BlockCopyResult result = CopyBlocks(
        control, {.blockSize = ChunkSize, .length = length, .throttle = request.GetThrottle()},
        [&](std::span<char> block) { return http.read(block); },
        [&](std::string_view chunk) { return request.WriteStreamData(chunk); });
    if (!result.isComplete())
        return false;

    // No checksum guards a stream, and a file is longer than announced when its length passed 32 bits.
    char surplus = 0;
    return http.read({&surplus, 1}).value_or(0) == 0 && request.EndStream();
}
