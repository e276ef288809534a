#pragma once

#include "foundation/Tracer.h"
#include "foundation/time/UnixTime.h"
#include "inet/ws/WsMessage.h"
#include "jobs/transport/BlockCopy.h"

#include <optional>
#include <string>

/// One request to the web service, good for one exchange: it builds the request's body and takes the body of
/// a successful answer. Where an operation fails, the thread's last error tells why.
class WSJob
{
public:
    WSJob(const WSJob&) = delete;
    WSJob& operator=(const WSJob&) = delete;
    virtual ~WSJob() = default;

    /// The body of the request. Without one, nothing is sent.
    virtual std::optional<std::string> PrepareData() = 0;

    /// Takes the whole answer of a request that is not streamed.
    virtual bool SaveResponse(std::string_view /*answer*/) { return true; }

    /// Whether the answer is taken in chunks as they arrive.
    virtual bool IsStreamed() const { return false; }
    /// What slows the chunks down, if anything.
    virtual TransferThrottle* GetThrottle() const { return nullptr; }
    virtual bool WriteStreamData(std::string_view /*chunk*/) { return false; }
    /// Comes only after exactly the announced bytes were taken, and decides whether the request succeeded.
    virtual bool EndStream() { return true; }

protected:
    /// `component` is the static name in the request's trace lines.
    explicit WSJob(std::wstring_view component = L"Job WebService") : log(component) {}

    /// A body of these fields. A wide text goes in narrow with its NUL, narrow text as it is, and a number in
    /// the width of its type. None, with an error line, when a text cannot be made narrow.
    std::optional<std::string> pack(const auto&... fields) const
    {
        std::string body;
        return (append(body, fields) && ...) ? std::optional(std::move(body)) : std::nullopt;
    }

    /// Traces that a text cannot be made narrow, and answers false.
    bool failToConvert(const std::wstring& text) const;

    /// For an answer that is not of the expected form: sets the last error and answers false.
    static bool malformed();

    /// The time by which the service tells whether the local file is current: -1 when there is none.
    static UnixTime localTimeOf(const std::wstring& path);

    const Tracer log;

private:
    bool append(std::string& body, const std::wstring& text) const;
    static bool append(std::string& body, std::string_view bytes);

    template <class Number>
    requires std::is_integral_v<Number> || std::is_enum_v<Number>
    static bool append(std::string& body, Number number) { return append(body, WireBytes(number)); }
};
