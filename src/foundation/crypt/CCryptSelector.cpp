#include "foundation/crypt/CCryptSelector.h"

#include "foundation/crypt/CAESCrypt.h"
#include "foundation/crypt/CMD5Crypt.h"
#include "foundation/crypt/CQelCrypt.h"
#include "foundation/crypt/CSetupCrypt.h"
#include "foundation/crypt/CSyncCrypt.h"

namespace Dorvane
{
namespace
{
std::unique_ptr<CBaseCrypt> MakeCrypt(CryptType type)
{
    switch (type)
    {
    case CryptType::Qel:
        return std::make_unique<CQelCrypt>();
    case CryptType::Sync:
        return std::make_unique<CSyncCrypt>();
    case CryptType::Aes:
        return std::make_unique<CAESCrypt>();
    case CryptType::Md5Padded:
        return std::make_unique<CMD5Crypt>(CMD5Crypt::Padding::Filled);
    case CryptType::Md5:
        return std::make_unique<CMD5Crypt>(CMD5Crypt::Padding::None);
    case CryptType::SetupPrintableOrRaw:
        return std::make_unique<CSetupCrypt>(CSetupCrypt::Mode::PrintableOrRaw);
    case CryptType::SetupPrintableOrThrow:
        return std::make_unique<CSetupCrypt>(CSetupCrypt::Mode::PrintableOrThrow);
    case CryptType::SetupPrintableOrHex:
        return std::make_unique<CSetupCrypt>(CSetupCrypt::Mode::PrintableOrHex);
    case CryptType::SetupHex:
        return std::make_unique<CSetupCrypt>(CSetupCrypt::Mode::Hex);
    default:
        return nullptr;
    }
}
} // namespace

void CCryptSelector::SetCryptType(CryptType type)
{
    if (type == type_)
        return;

    crypt_ = MakeCrypt(type);
    type_ = type;
}

std::optional<std::string> CCryptSelector::Decrypt(const std::string& input, CryptType type)
{
    SetCryptType(type);
    if (!crypt_)
        return std::nullopt;

    std::string plain;
    crypt_->Decrypt(plain, input);
    return plain;
}
} // namespace Dorvane

bool DecryptString(const char* text, char* plain, CryptType type)
{
    if (!text || !plain)
        return false;

    try
    {
        const std::optional<std::string> decrypted = Dorvane::CCryptSelector().Decrypt(text, type);
        if (!decrypted || decrypted->size() >= DecryptedStringSize)
            return false;

        plain[decrypted->copy(plain, decrypted->size())] = '\0';
        return true;
    }
    catch (int)
    {
        return false;
    }
}
