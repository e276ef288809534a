#include "inet/UrlPath.h"

#include <windows.h>

namespace
{
std::string ToUtf8(std::wstring_view text)
{
    // One UTF-16 unit takes three bytes at most.
    std::string bytes(text.size() * 3, '\0');
    const int count = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                          bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(static_cast<size_t>(count));
    return bytes;
}

bool IsUnreserved(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}
} // namespace

std::wstring PercentEncodePath(std::wstring_view name)
{
    constexpr std::wstring_view Digits = L"0123456789ABCDEF";

    std::wstring encoded;
    for (const char byte : ToUtf8(name))
    {
        const auto value = static_cast<unsigned char>(byte);
        if (byte == '/' || byte == '\\')
            encoded += L'/';
        else if (IsUnreserved(byte))
            encoded += value;
        else
            encoded += {L'%', Digits[value / 16], Digits[value % 16]};
    }
    return encoded;
}
