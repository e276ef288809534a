#include "foundation/crypt/CSetupCrypt.h"

#include "foundation/text/Text.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace
{
constexpr int Attempts = 101;
constexpr std::string_view ReservedCharacters = "\"%&';<=>[]";
constexpr std::string_view HexModeSuffix = "DORV";

constexpr char FormMarker = '*';
constexpr std::string_view FormMarkerInHex = "2a";
constexpr char HexMarker = '~';

/// Its own inverse.
std::string Mix(char key, std::string_view text)
{
    std::string mixed;
    size_t distance = text.size();
    for (const char character : text)
        mixed +=
            static_cast<char>(character ^ static_cast<char>((static_cast<uint8_t>(key) + distance--) % 32));
    return mixed;
}

std::string RandomForm(std::string_view text)
{
    const auto key = static_cast<char>('A' + std::rand() % 26);
    return std::string{FormMarker, key} + Mix(key, text);
}

/// The marker is missing in the older form, and behind the "~".
std::string DecodeForm(std::string_view form)
{
    if (form.starts_with(FormMarker))
        form.remove_prefix(1);
    return form.empty() ? std::string() : Mix(form.front(), form.substr(1));
}

bool IsAcceptable(char character)
{
    return character >= ' ' && character <= '~' &&
           ReservedCharacters.find(character) == std::string_view::npos;
}
} // namespace

void Dorvane::CSetupCrypt::Encrypt(std::string& result, const std::string& input)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    if (mode_ == Mode::Hex)
    {
        result = ToHex(RandomForm(input + std::string(HexModeSuffix)));
        return;
    }

    for (int attempt = 0; attempt < Attempts; ++attempt)
    {
        if (std::string form = RandomForm(input); std::ranges::all_of(form, IsAcceptable))
        {
            result = std::move(form);
            return;
        }
    }

    if (mode_ == Mode::PrintableOrThrow)
        throw int{CryptNoPrintableForm};
    const std::string form = RandomForm(input);
    result = mode_ == Mode::PrintableOrHex ? HexMarker + ToHex(form.substr(1)) : form;
}

void Dorvane::CSetupCrypt::Decrypt(std::string& result, const std::string& input)
{
    if (input.empty() && mode_ == Mode::Hex)
        return result.clear();
    if (input.size() < 2)
        throw int{CryptInputTooShort};

    if (input.starts_with(HexMarker))
        result = DecodeForm(HexToBytes(input.substr(1)));
    else if (!input.starts_with(FormMarkerInHex))
        result = DecodeForm(input);
    else
    {
        result = DecodeForm(HexToBytes(input));
        if (result.ends_with(HexModeSuffix))
            result.resize(result.size() - HexModeSuffix.size());
    }
}
