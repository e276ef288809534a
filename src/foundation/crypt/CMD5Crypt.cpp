#include "foundation/crypt/CMD5Crypt.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include <array>

namespace
{
constexpr size_t MaxLength = 64;
constexpr std::string_view Filler = "dorvane";
} // namespace

void Dorvane::CMD5Crypt::Encrypt(std::string& result, const std::string& input)
{
    if (input.size() > MaxLength)
        throw int{CryptInputTooLong};

    std::string message = input;
    while (padding_ == Padding::Filled && message.size() < MaxLength)
        message += Filler.substr(0, MaxLength - message.size());

    std::array<uint8_t, CryptoPP::Weak1::MD5::DIGESTSIZE> digest{};
    CryptoPP::Weak1::MD5().CalculateDigest(
        digest.data(), reinterpret_cast<const CryptoPP::byte*>(message.data()), message.size());
    result = BytesToHex(digest.data(), digest.size());
}

void Dorvane::CMD5Crypt::Decrypt(std::string& result, const std::string& input)
{
    result = input;
}
