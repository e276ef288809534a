#pragma once

#include <cstdint>
#include <string_view>

/// The web service's checksum of a message body, bit by bit as the format defines it, so that it shares no
/// code with the library's table.
inline uint32_t FrameChecksum(std::string_view data)
{
    uint32_t sum = 0xFFFFFFFF;
    for (const char byte : data)
    {
        uint32_t bits = static_cast<uint8_t>(byte);
        for (int step = 0; step < 32; ++step, bits >>= 1)
            sum = (sum << 1) ^ (((sum >> 31) ^ (bits & 1)) * 0x04C11DB7);
    }
    return sum;
}
