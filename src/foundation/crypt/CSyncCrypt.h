#pragma once

#include "foundation/crypt/CBaseCrypt.h"

namespace Dorvane
{
/// Protected strings: the hexadecimal text of a message in the format of Crypto++ 5.6, made with the pass
/// phrase of the build. Decrypt() allows a leading "#", and throws CryptRefused for a text that is damaged
/// or was made with another phrase.
class CSyncCrypt : public CBaseCrypt
{
public:
    void Encrypt(std::string& result, const std::string& input) override;
    void Decrypt(std::string& result, const std::string& input) override;
};
} // namespace Dorvane
