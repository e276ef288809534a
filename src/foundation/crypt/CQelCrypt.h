#pragma once

#include "foundation/crypt/CBaseCrypt.h"

namespace Dorvane
{
/// Scrambles a text of up to 40 characters into 42; a longer one throws CryptRefused. It hides a text from a
/// glance and no more. Blanks at the end are lost, and a foreign text decrypts to the empty one.
class CQelCrypt : public CBaseCrypt
{
public:
    void Encrypt(std::string& result, const std::string& input) override;
    void Decrypt(std::string& result, const std::string& input) override;
};
} // namespace Dorvane
