#include "foundation/crypt/CAESCrypt.h"

#include "Secrets.h"
#include "foundation/crypt/RunFilter.h"
#include "foundation/text/Text.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

namespace
{
using Cbc = CryptoPP::CBC_Mode<CryptoPP::AES>;
using RandomBlock = std::array<uint8_t, 32>;

constexpr size_t CiphertextStart = 1 + 2 * sizeof(RandomBlock);
} // namespace

void Dorvane::CAESCrypt::Encrypt(std::string& result, const std::string& input)
{
    try
    {
        RandomBlock random{};
        CryptoPP::AutoSeededRandomPool().GenerateBlock(random.data(), random.size());

        const auto key = BuildKey();
        Cbc::Encryption cipher(key.data(), key.size(), random.data());
        result = 'X' + BytesToHex(random.data(), random.size()) +
                 ToHex(RunFilter(CryptoPP::StreamTransformationFilter(cipher), input));
    }
    catch (const std::exception&)
    {
        result.clear();
    }
}

void Dorvane::CAESCrypt::Decrypt(std::string& result, const std::string& input)
{
    const std::string_view text = input;
    RandomBlock random{};
    if (text.size() <= CiphertextStart ||
        HexToBytes(text.substr(1), random.data(), random.size()) != random.size())
        return result.clear();

    try
    {
        const auto key = BuildKey();
        Cbc::Decryption cipher(key.data(), key.size(), random.data());
        result =
            RunFilter(CryptoPP::StreamTransformationFilter(cipher), HexToBytes(text.substr(CiphertextStart)));
    }
    catch (const std::exception&)
    {
        result.clear();
    }
}

std::array<uint8_t, 32> Dorvane::CAESCrypt::BuildKey()
{
    std::array<uint8_t, 64> material{};
    HexToBytes(AesKeyDigits, material.data(), material.size());

    std::array<uint8_t, 32> key{};
    CryptoPP::SHA256().CalculateDigest(key.data(), material.data(), material.size());
    return key;
}
