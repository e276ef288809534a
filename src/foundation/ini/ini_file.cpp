#include "foundation/ini/ini_file.h"

#include "foundation/files/Files.h"
#include "foundation/text/Text.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr std::wstring_view Blanks = L" \t\n\v\f\r";
constexpr std::wstring_view TrailingBlanks = L" \t\r\n";
constexpr std::string_view Utf16Mark = "\xFF\xFE";

/// No code page is involved, so that a value comes back byte for byte.
std::wstring SignExtend(std::string_view bytes)
{
    std::wstring text;
    for (const char byte : bytes)
        text += static_cast<wchar_t>(static_cast<signed char>(byte));
    return text;
}

std::wstring Decode(std::string_view bytes)
{
    if (!bytes.starts_with(Utf16Mark))
        return SignExtend(bytes);

    bytes.remove_prefix(Utf16Mark.size());
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    return text;
}

std::wstring_view TakeLine(std::wstring_view& text)
{
    const std::wstring_view line = text.substr(0, text.find(L'\n'));
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    return line;
}
} // namespace

namespace hlvn_file
{
bool ini_file::load(const std::string& path)
{
    clear();
    path_ = path;

    const std::optional<std::string> bytes = ReadWholeFile(AnsiToWideAlloc(path).value_or(L""));
    if (!bytes)
        return false;

    // Half a mark is a file that was cut off, not a key.
    if (*bytes != Utf16Mark.substr(0, 1))
        parse(Decode(*bytes));
    return true;
}

bool ini_file::has_section(const std::string& section) const
{
    return sections_.contains(SignExtend(section));
}

bool ini_file::has_key(const std::string& section, const std::string& key) const
{
    return find_value(section, key) != nullptr;
}

std::string ini_file::get_value(const std::string& section, const std::string& key) const
{
    std::string bytes;
    if (const std::wstring* value = find_value(section, key))
    {
        for (const wchar_t character : *value)
            bytes += static_cast<char>(character);
    }
    return bytes;
}

void ini_file::parse(std::wstring_view text)
{
    ini_section repeated;
    ini_section* section = nullptr;
    while (!text.empty())
    {
        const std::wstring line = TrimLeft(TakeLine(text), Blanks);
        if (line.starts_with(L'['))
        {
            const auto [place, isNew] = sections_.try_emplace(line.substr(1, line.rfind(L']') - 1));
            section = isNew ? &place->second : &repeated;
            continue;
        }

        if (!section)
            section = &sections_[L""];

        if (line.empty() || line.starts_with(L';'))
        {
            // A comment belongs to the entry above it. At the head of a section that is one without a key.
            if (section->empty())
                section->try_emplace(L"");
            continue;
        }

        const size_t equals = line.find(L'=');
        const std::wstring value = equals == std::wstring::npos ? L"" : line.substr(equals + 1);
        (*section)[TrimRight(line.substr(0, equals), TrailingBlanks)] =
            TrimRight(TrimLeft(value, Blanks), TrailingBlanks);
    }
}

const std::wstring* ini_file::find_value(const std::string& section, const std::string& key) const
{
    const auto entries = sections_.find(SignExtend(section));
    if (entries == sections_.end())
        return nullptr;

    const auto entry = entries->second.find(SignExtend(key));
    return entry == entries->second.end() ? nullptr : &entry->second;
}
} // namespace hlvn_file
