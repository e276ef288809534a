#include "servers/dhcp/DhcpOptionReader.h"

#include "foundation/Tracer.h"
#include "foundation/config/DepotPasswords.h"
#include "foundation/config/PasswordVariables.h"
#include "foundation/system/Network.h"
#include "foundation/system/RegistryKey.h"
#include "foundation/text/Text.h"
#include "servers/dhcp/DhcpRecord.h"

#include <dhcpcsdk.h>

#include <array>

namespace
{
constexpr Tracer Log{L"Dhcp"};

constexpr size_t ReplySize = 8192;
constexpr size_t MaxValueBytes = 1023;
constexpr size_t MaxValueLength = 255;

// The values and the class id are in the system's code page, whatever locale the process has chosen.

/// Up to the first NUL.
std::wstring FromCodePage(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\0'));
    const auto size = static_cast<int>(bytes.size());
    std::wstring text(bytes.size(), L'\0');
    text.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, text.data(), size)));
    return text;
}

std::string ToCodePage(const std::wstring& text)
{
    constexpr size_t MaxBytesPerCharacter = 3;
    std::string bytes(text.size() * MaxBytesPerCharacter, '\0');
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(static_cast<size_t>(size));
    return bytes;
}

std::optional<std::wstring> ReadDhcpRegistryString(const RegistryKey& key, const wchar_t* name)
{
    if (RegQueryValueExW(key.get(), name, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return std::nullopt;

    std::wstring text;
    const LSTATUS status = QueryRegistryString(key.get(), name, text);
    if (status == ERROR_SUCCESS)
        return text;

    Log.error(GetErrorText(static_cast<DWORD>(status)));
    return std::nullopt;
}

/// Empty when the machine has none.
std::string ReadClassId()
{
    const RegistryKey key = RegistryKey::open(DhcpKeyPath);
    if (!key)
    {
        Log.info(L"Key ", DhcpKeyPath, L" not found in registry ");
        return {};
    }

    const std::optional<std::wstring> classId = ReadDhcpRegistryString(key, DhcpClassIdValue);
    if (!classId)
        Log.error(L"Entry ", DhcpClassIdValue, L" not found in registry ");
    return ToCodePage(classId.value_or(L""));
}

void TakeValue(const DHCPCAPI_PARAMS& option, const DHCPOptionsConfig& requested, ReceivedOptions& received)
{
    const auto id = static_cast<int32_t>(option.OptionId);
    const std::wstring text = FromCodePage({reinterpret_cast<const char*>(option.Data), option.nBytesData});
    const bool secret = IsPasswordOption(requested, id) || DepotPasswords::Current().isPassword(text);
    if (option.nBytesData > MaxValueBytes || text.size() > MaxValueLength)
    {
        Log.error(L"DHCP Parameter too large for buffer.\r\nValue: ", secret ? L"" : text);
        return;
    }

    received[id] = text;
    Log.info(L"Received ", option.nBytesData, option.nBytesData == 1 ? L" byte " : L" bytes ",
             secret ? L"" : Concat(L"from DHCP server: \"", text, L"\" "), L" for option ", option.OptionId);
}

/// True when the adapter has any of the options.
bool AskAdapter(const IP_ADAPTER_INFO& adapter, std::string classId, const DHCPOptionsConfig& requested,
                ReceivedOptions& received)
{
    Log.info(L"Scanning Adapter: ", FromCodePage(adapter.Description), L"...");
    std::vector<DHCPCAPI_PARAMS> options;
    for (const auto& [name, id] : requested)
    {
        options.emplace_back().OptionId = static_cast<ULONG>(id);
        Log.info(L"Option \"", name, L"\" with ID ", id, L" will be requested");
    }

    std::wstring adapterName = FromCodePage(adapter.AdapterName);
    std::wstring requestId = L"Dorvane";
    DHCPCAPI_CLASSID classRecord{0, reinterpret_cast<BYTE*>(classId.data()),
                                 static_cast<ULONG>(classId.size())};
    std::array<BYTE, ReplySize> reply{};
    DWORD replySize = ReplySize;
    const DWORD result = DhcpRequestParams(
        DHCPCAPI_REQUEST_SYNCHRONOUS, nullptr, adapterName.data(), classId.empty() ? nullptr : &classRecord,
        {}, {static_cast<ULONG>(options.size()), options.data()}, reply.data(), &replySize, requestId.data());
    if (result != ERROR_SUCCESS && result != ERROR_ALREADY_EXISTS)
        return Log.fail(L"Error at DhcpRequestParams! ", GetErrorText(result));

    std::erase_if(options, [](const DHCPCAPI_PARAMS& option) { return option.nBytesData == 0; });
    for (const DHCPCAPI_PARAMS& option : options)
        TakeValue(option, requested, received);
    return !options.empty();
}
} // namespace

ReceivedOptions RequestDhcpOptions(const DHCPOptionsConfig& requested)
{
    if (ULONG size = 0; GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW)
    {
        Log.error(L"Error: could not get adapter size information!");
        return {};
    }

    const std::string classId = ReadClassId();
    DWORD error = ERROR_SUCCESS;
    const std::vector<IP_ADAPTER_INFO> adapters = ListAdapters(&error);
    if (error != ERROR_SUCCESS)
        Log.error(L"Error: could not get adapter information! ", GetErrorText(error));

    ReceivedOptions received;
    for (const IP_ADAPTER_INFO& adapter : adapters)
    {
        if (AskAdapter(adapter, classId, requested, received))
            break;
    }
    return received;
}
