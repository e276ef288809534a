#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// Turns pairs of digits of either case into bytes, up to the first character that is no digit or until
/// `maxCount` bytes are written, and answers their number. The top bit of a character does not count.
size_t HexToBytes(std::string_view hex, uint8_t* bytes, size_t maxCount);
std::string HexToBytes(std::string_view hex);

namespace Dorvane
{
// The password classes fail by throwing one of these integers.
inline constexpr int CryptRefused = 1;
inline constexpr int CryptInputTooLong = 2;
inline constexpr int CryptNoPrintableForm = 3;
inline constexpr int CryptInputTooShort = 4;

/// One way to protect a password. All texts are bytes.
class CBaseCrypt
{
public:
    virtual ~CBaseCrypt() = default;

    virtual void Encrypt(std::string& result, const std::string& input) = 0;
    virtual void Decrypt(std::string& result, const std::string& input) = 0;

    /// Two lower-case digits for every byte.
    static std::string BytesToHex(const uint8_t* bytes, size_t count);
};
} // namespace Dorvane
