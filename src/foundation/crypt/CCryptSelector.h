#pragma once

#include "foundation/crypt/CBaseCrypt.h"

#include <memory>
#include <optional>

/// Any other number selects nothing, like None.
enum class CryptType : int32_t
{
    None = 0,
    Qel = 1,
    SetupPrintableOrThrow = 2,
    Sync = 3,
    Md5Padded = 4,
    Md5 = 5,
    SetupPrintableOrRaw = 6,
    SetupPrintableOrHex = 7,
    SetupHex = 8,
    Aes = 9,
};

namespace Dorvane
{
/// Holds the password class of one crypt type.
class CCryptSelector
{
public:
    void SetCryptType(CryptType type);

    /// None when the type has no class. What the class throws reaches the caller.
    std::optional<std::string> Decrypt(const std::string& input, CryptType type);

private:
    std::unique_ptr<CBaseCrypt> crypt_;
    CryptType type_ = CryptType::None;
};
} // namespace Dorvane

/// The size of the buffer that DecryptString() fills.
inline constexpr size_t DecryptedStringSize = 1024;

/// Writes the plain text and its NUL. False when the text cannot be decrypted, or does not fit.
bool DecryptString(const char* text, char* plain, CryptType type);
