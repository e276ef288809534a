#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// The frame of the web service's messages, as docs/web-service.md describes it. All numbers are
// little-endian, like the machine's own.

enum class WsCommandCode : uint16_t
{
    Ddc = 0,
    Dds = 1,
    Variables = 2,
    SendLog = 3,
    FileList = 4,
    GetFile = 5,
    CheckService = 7,
    SendInventory = 8,
    Config = 9,
    CheckFile = 10,
    AdditionalFile = 11,
    CheckPermission = 12,
    OpenToken = 13,
    ReadToken = 14,
    WriteToken = 15,
    CloseToken = 16,
};

/// The part of the depot that a file request names a path in.
enum class WsArea : uint8_t
{
    AdditionalFiles = 0,
    Packages = 1,
    InventoryConfig = 2,
};

/// The two forms of the header. Checksum and length change places between them.
namespace WsMessageHeader
{
inline constexpr uint32_t Size = 12;

struct Request
{
    uint16_t magic = 0x4DAB;
    WsCommandCode command;
    uint32_t checksum;
    uint32_t length;
};

struct Response
{
    uint16_t magic;
    uint16_t status;
    uint32_t length;
    uint32_t checksum;

    bool isFromService() const { return magic == 0xAA4D || magic == 0xAB4D; }
    bool isSuccess() const { return status == 1; }
};

static_assert(sizeof(Request) == Size && sizeof(Response) == Size);
} // namespace WsMessageHeader

/// HTTP announces header and body together in 32 bits.
inline constexpr uint64_t WsLargestRequestBody = UINT32_MAX - WsMessageHeader::Size;

/// The checksum of a body. It is none of the common kinds of CRC-32.
uint32_t calcChecksum(std::string_view data);

/// The bytes of a number or header on the wire. They live as long as the value.
template <class Value>
std::string_view WireBytes(const Value& value)
{
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

/// The number at an offset of a message. The caller has made sure that the message is long enough.
template <class Number>
Number NumberAt(std::string_view message, size_t offset = 0)
{
    Number number{};
    std::memcpy(&number, message.data() + offset, sizeof number);
    return number;
}
