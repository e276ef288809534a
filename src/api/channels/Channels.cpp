#include "api/Export.h"

#include "MacAddress.h"
#include "api/channels/ComNamedPipeListener.h"
#include "api/channels/ComUdpListener.h"
#include "foundation/system/SystemEnvironment.h"
#include "foundation/text/Text.h"

namespace
{
constexpr int32_t Sent = 1;
constexpr int32_t NotSent = -1;

enum class MessageType : uint16_t
{
    Text = 2,
    PackageAnswer = 6,
};

/// Answers 0 or the error.
int SendToDepot(const std::string& macAddress, MessageType type, const wchar_t* text)
{
    const std::optional<std::string> rest = WideToAnsi(Concat(L' ', type, L' ', text));
    if (!rest)
        return ERROR_NO_UNICODE_TRANSLATION;

    const std::wstring server = SystemEnvironment::GetSystemVariable(L"DorvaneServer").value_or(L"");
    return ComUdpListener::getInstance().send(macAddress + *rest, server);
}

int32_t SendUdpMessage(MessageType type, const wchar_t* text)
{
    return RunExport(L"SendUdpMessage", EntryLine::AfterCheck, [&] {
        static const std::string macAddress = GetMACAddress();
        if (macAddress.empty())
            ApiLog.error(L"SendUdpMessage: could not get own mac address");
        else if (const int error = SendToDepot(macAddress, type, text))
            ApiLog.error(L"SendUdpTextMessage failed ", error);

        // Hosts learn of a failure from the trace alone.
        return true;
    });
}
} // namespace

int32_t ListenPort(UdpReceiveCallback callback)
{
    return RunExport(L"ListenPort", EntryLine::AfterCheck,
                     [&] { return ComUdpListener::getInstance().listen(callback); });
}

int32_t SendUDPMessage(const char* data, uint32_t length)
{
    return RunExport(L"SendUDPMessage", EntryLine::AfterCheck, [&] {
        // The host learns of a failure from the result alone.
        return data && ComUdpListener::getInstance().send({data, length}) == 0 ? Sent : NotSent;
    });
}

int32_t SendUdpTextMessage(const wchar_t* text)
{
    return SendUdpMessage(MessageType::Text, text);
}

int32_t SendUdpPackageAnswer(const wchar_t* text)
{
    return SendUdpMessage(MessageType::PackageAnswer, text);
}

int32_t ListenPipe(PipeReceiveCallback callback)
{
    return RunExport(L"ListenPipe", EntryLine::AfterCheck,
                     [&] { return ComNamedPipeListener::getInstance().listen(callback); });
}
