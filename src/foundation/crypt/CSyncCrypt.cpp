#include "foundation/crypt/CSyncCrypt.h"

#include "Secrets.h"
#include "foundation/crypt/RunFilter.h"

#include <cryptopp/default.h>
#include <cryptopp/hex.h>

namespace
{
/// The Legacy classes are the format of Crypto++ 5.6. Its Default classes have changed their format since.
template <class Filter>
std::string Transform(const std::string& input)
{
    const std::string phrase = HexToBytes(PassPhraseDigits);
    return RunFilter(Filter(reinterpret_cast<const CryptoPP::byte*>(phrase.data()), phrase.size()), input);
}
} // namespace

void Dorvane::CSyncCrypt::Encrypt(std::string& result, const std::string& input)
{
    result = RunFilter(CryptoPP::HexEncoder(), Transform<CryptoPP::LegacyEncryptorWithMAC>(input));
}

void Dorvane::CSyncCrypt::Decrypt(std::string& result, const std::string& input)
{
    if (input.empty())
        return result.clear();

    try
    {
        const std::string_view digits = std::string_view(input).substr(input.starts_with('#') ? 1 : 0);
        const std::string plain =
            Transform<CryptoPP::LegacyDecryptorWithMAC>(RunFilter(CryptoPP::HexDecoder(), digits));
        result = plain.substr(0, plain.find('\0'));
    }
    catch (const std::exception&)
    {
        throw int{CryptRefused};
    }
}
