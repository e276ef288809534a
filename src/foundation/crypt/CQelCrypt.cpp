#include "foundation/crypt/CQelCrypt.h"

namespace
{
constexpr size_t TextLength = 40;
constexpr size_t MarkedLength = TextLength + 1;
constexpr char LeadingMarker = 'Q';
constexpr char ClosingMarker = 'L';
constexpr int StartValue = 11;

/// Its own inverse.
std::string Mix(std::string text)
{
    int value = StartValue;
    for (char& character : text)
    {
        character = static_cast<char>(character ^ value);
        value = (value * 5 + 3) % 16;
    }
    return text;
}

/// A permutation, since the length is a prime.
size_t ScrambledPlace(size_t place)
{
    return (place * 17 + 23) % MarkedLength;
}
} // namespace

void Dorvane::CQelCrypt::Encrypt(std::string& result, const std::string& input)
{
    if (input.size() > TextLength)
        throw int{CryptRefused};

    const std::string marked = LeadingMarker + Mix(input + std::string(TextLength - input.size(), ' '));
    result.resize(MarkedLength);
    for (size_t place = 0; place < MarkedLength; ++place)
        result[ScrambledPlace(place)] = marked[place];
    result += ClosingMarker;
}

void Dorvane::CQelCrypt::Decrypt(std::string& result, const std::string& input)
{
    if (input.size() < MarkedLength || input[ScrambledPlace(0)] != LeadingMarker)
        return result.clear();

    std::string mixed;
    for (size_t place = 1; place < MarkedLength; ++place)
        mixed += input[ScrambledPlace(place)];
    result = Mix(mixed);
    result.erase(result.find_last_not_of(' ') + 1);
}
