#pragma once

#include "foundation/crypt/CBaseCrypt.h"

namespace Dorvane
{
/// Scrambles a text with a random key letter, into a form that can stand in a configuration file. It hides a
/// text from a glance and no more. Decrypt() takes the forms of all modes, and throws CryptInputTooShort for
/// fewer than two characters.
class CSetupCrypt : public CBaseCrypt
{
public:
    /// The first three look for a printable form, and differ in what they do when there is none.
    enum class Mode
    {
        PrintableOrRaw = 1,
        PrintableOrThrow = 2, ///< Throws CryptNoPrintableForm.
        PrintableOrHex = 3,
        Hex = 4,
    };

    explicit CSetupCrypt(Mode mode) : mode_(mode) {}

    void Encrypt(std::string& result, const std::string& input) override;
    void Decrypt(std::string& result, const std::string& input) override;

private:
    Mode mode_;
};
} // namespace Dorvane
