#include "foundation/crypt/CBaseCrypt.h"

#include "foundation/text/Text.h"

#include <array>
#include <charconv>

size_t HexToBytes(std::string_view hex, uint8_t* bytes, size_t maxCount)
{
    size_t count = 0;
    for (; count < maxCount && hex.size() >= 2; ++count, hex.remove_prefix(2))
    {
        const std::array pair{static_cast<char>(hex[0] & 0x7F), static_cast<char>(hex[1] & 0x7F)};
        const char* end = pair.data() + pair.size();
        uint8_t byte = 0;
        if (std::from_chars(pair.data(), end, byte, 16).ptr != end)
            break;
        bytes[count] = byte;
    }
    return count;
}

std::string HexToBytes(std::string_view hex)
{
    std::string bytes(hex.size() / 2, '\0');
    bytes.resize(HexToBytes(hex, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    return bytes;
}

std::string Dorvane::CBaseCrypt::BytesToHex(const uint8_t* bytes, size_t count)
{
    return ToHex({reinterpret_cast<const char*>(bytes), count});
}
