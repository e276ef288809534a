#include "foundation/crypt/ProtectedString.h"

#include "foundation/crypt/CCryptSelector.h"
#include "foundation/text/Text.h"

#include <array>

void DecodeProtectedString(std::wstring& text)
{
    const std::optional<std::string> narrow = WideToAnsi(text);
    std::array<char, DecryptedStringSize> plain{};
    if (narrow && DecryptString(narrow->c_str(), plain.data(), CryptType::Sync))
        text = AnsiToWideAlloc(plain.data()).value_or(text);
}
