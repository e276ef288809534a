#include "inet/ws/WsMessage.h"

#include <array>

namespace
{
using Table = std::array<uint32_t, 256>;

/// The register after the 32 steps that take in one byte.
constexpr uint32_t Feed(uint32_t checksum, uint32_t byte)
{
    constexpr uint32_t polynomial = 0x04C11DB7;
    for (int step = 0; step < 32; ++step, byte >>= 1)
        checksum = (checksum << 1) ^ ((checksum >> 31) != (byte & 1) ? polynomial : 0);
    return checksum;
}

constexpr Table Tabulate(auto function)
{
    Table table{};
    for (uint32_t value = 0; value < table.size(); ++value)
        table[value] = function(value);
    return table;
}

// Feed() is linear, so the data byte and each byte of the register can be looked up on their own.
constexpr Table FromData = Tabulate([](uint32_t value) { return Feed(0, value); });

template <int Shift>
constexpr Table FromRegister = Tabulate([](uint32_t value) { return Feed(value << Shift, 0); });
} // namespace

uint32_t calcChecksum(std::string_view data)
{
    uint32_t checksum = 0xFFFFFFFF;
    for (const char byte : data)
    {
        checksum = FromData[static_cast<uint8_t>(byte)] ^ FromRegister<0>[checksum & 0xFF] ^
                   FromRegister<8>[(checksum >> 8) & 0xFF] ^ FromRegister<16>[(checksum >> 16) & 0xFF] ^
                   FromRegister<24>[checksum >> 24];
    }
    return checksum;
}
