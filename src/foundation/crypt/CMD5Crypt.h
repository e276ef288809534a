#pragma once

#include "foundation/crypt/CBaseCrypt.h"

namespace Dorvane
{
/// One-way: Encrypt() gives the MD5 digest in hexadecimal, or throws CryptInputTooLong for more than 64
/// bytes. Decrypt() gives its input back.
class CMD5Crypt : public CBaseCrypt
{
public:
    enum class Padding
    {
        None = 0,
        Filled = 1,
    };

    explicit CMD5Crypt(Padding padding) : padding_(padding) {}

    void Encrypt(std::string& result, const std::string& input) override;
    void Decrypt(std::string& result, const std::string& input) override;

private:
    Padding padding_;
};
} // namespace Dorvane
