#pragma once

#include "foundation/crypt/CBaseCrypt.h"

#include <array>

namespace Dorvane
{
/// AES-256 in CBC mode: "X", 32 random bytes that begin with the initialisation vector, and the ciphertext,
/// both in hexadecimal. Any failure gives the empty text.
class CAESCrypt : public CBaseCrypt
{
public:
    void Encrypt(std::string& result, const std::string& input) override;
    void Decrypt(std::string& result, const std::string& input) override;

private:
    /// The SHA-256 digest of the bytes that the key text of the build stands for.
    static std::array<uint8_t, 32> BuildKey();
};
} // namespace Dorvane
