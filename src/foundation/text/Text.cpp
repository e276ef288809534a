#include "foundation/text/Text.h"

#include "foundation/system/Handle.h"

#include <rpc.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <set>

namespace
{
constexpr size_t ConversionFailed = static_cast<size_t>(-1);

struct RpcStringCloser
{
    void operator()(RPC_WSTR text) const { RpcStringFreeW(&text); }
};

/// `convert` is mbstowcs or wcstombs.
template <class Target, class Source>
std::optional<Target> Convert(const Source& text, auto convert)
{
    const size_t length = convert(nullptr, text.c_str(), size_t{0});
    if (length == ConversionFailed)
        return std::nullopt;

    Target converted(length + 1, 0);
    if (convert(converted.data(), text.c_str(), converted.size()) != length)
        return std::nullopt;

    converted.pop_back();
    return converted;
}

wchar_t FoldCase(wchar_t character)
{
    return character >= L'A' && character <= L'Z' ? static_cast<wchar_t>(character - L'A' + L'a') : character;
}
} // namespace

std::optional<std::wstring> AnsiToWideAlloc(std::string_view text)
{
    return Convert<std::wstring>(std::string(text), [](auto... arguments) { return mbstowcs(arguments...); });
}

std::optional<std::string> WideToAnsi(std::wstring_view text)
{
    return Convert<std::string>(std::wstring(text), [](auto... arguments) { return wcstombs(arguments...); });
}

std::wstring OrEmpty(const wchar_t* text)
{
    return text ? text : L"";
}

bool CopyToBuffer(std::wstring_view text, wchar_t* buffer, size_t capacity)
{
    if (!buffer || capacity == 0)
        return false;

    const bool fits = text.size() < capacity;
    buffer[fits ? text.copy(buffer, text.size()) : 0] = L'\0';
    return fits;
}

int64_t ParseInteger(const std::wstring& text)
{
    return std::wcstoll(text.c_str(), nullptr, 10);
}

std::string ToHex(std::string_view bytes)
{
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes)
    {
        text += digits[static_cast<uint8_t>(byte) / 16];
        text += digits[static_cast<uint8_t>(byte) % 16];
    }
    return text;
}

std::wstring GuidToString(const GUID& id)
{
    UniqueResource<RPC_WSTR, RpcStringCloser> text;
    if (UuidToStringW(const_cast<GUID*>(&id), text.put()) != RPC_S_OK)
        return {};
    return reinterpret_cast<const wchar_t*>(text.get());
}

std::optional<GUID> GuidFromString(const std::wstring& text)
{
    GUID id{};
    if (UuidFromStringW(reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(text.c_str())), &id) != RPC_S_OK)
        return std::nullopt;
    return id;
}

std::optional<std::wstring> FindSystemMessage(DWORD error)
{
    UniqueLocal<wchar_t*> text;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(text.put()), 0, nullptr);
    if (length == 0)
        return std::nullopt;
    return TrimRight({text.get(), length}, L" \t\r\n");
}

std::wstring GetErrorText(DWORD error)
{
    if (error == ERROR_SUCCESS)
        return {};
    return FindSystemMessage(error).value_or(L" Error " + std::to_wstring(error));
}

std::wstring LastErrorText()
{
    const DWORD error = GetLastError();
    std::wstring text = GetErrorText(error);
    SetLastError(error);
    return text;
}

std::wstring TrimLeft(std::wstring_view text, std::wstring_view characters)
{
    return std::wstring(text.substr(std::min(text.find_first_not_of(characters), text.size())));
}

std::wstring TrimRight(std::wstring_view text, std::wstring_view characters)
{
    return std::wstring(text.substr(0, text.find_last_not_of(characters) + 1));
}

std::wstring EnsureDelimiter(std::wstring text, wchar_t delimiter, TextEnd end)
{
    if (end == TextEnd::Front && !text.starts_with(delimiter))
        text.insert(text.begin(), delimiter);
    if (end == TextEnd::Back && !text.empty() && !text.ends_with(delimiter))
        text += delimiter;
    return text;
}

bool EqualsIgnoreCase(std::wstring_view left, std::wstring_view right)
{
    const auto length = static_cast<int>(left.size());
    return left.size() == right.size() &&
           (length == 0 ||
            CompareStringOrdinal(left.data(), length, right.data(), length, TRUE) == CSTR_EQUAL);
}

std::wstring ToUpper(std::wstring text)
{
    const auto length = static_cast<int>(text.size());
    LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(), length, text.data(), length);
    return text;
}

bool LessIgnoringAsciiCase::operator()(const std::wstring& left, const std::wstring& right) const
{
    return std::ranges::lexicographical_compare(left, right, {}, FoldCase, FoldCase);
}

std::optional<std::wstring> GetProcessVariable(const std::wstring& name)
{
    if (name.empty())
        return std::nullopt;

    // Another thread may lengthen the value between the question for its size and the read.
    std::wstring value(MAX_PATH, L'\0');
    for (;;)
    {
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0 && GetLastError() != ERROR_SUCCESS)
            return std::nullopt;

        const bool fits = length < value.size();
        value.resize(length + (fits ? 0 : 1));
        if (fits)
            return value;
    }
}

namespace
{
/// The value that replaces a reference to `name`, which then joins `origin`. None when the reference stays.
/// Only a variable that exists is put to `keeps`.
std::optional<std::wstring> ReplacementOf(const std::wstring& name, std::set<std::wstring>& origin,
                                          const std::function<bool(const std::wstring& name)>& keeps)
{
    std::optional<std::wstring> value = GetProcessVariable(name);
    if (!value || (keeps && keeps(name)) || !origin.insert(name).second)
        return std::nullopt;
    return value;
}
} // namespace

bool ExpandPercentVariables(std::wstring& text, const std::function<bool(const std::wstring& name)>& keeps)
{
    // For each "%" that is still ahead, the variables whose expansion brought it into the text. None of them
    // is expanded there again, which ends every cycle.
    std::deque<std::set<std::wstring>> origins(static_cast<size_t>(std::ranges::count(text, L'%')));
    bool replaced = false;
    for (size_t position = 0; origins.size() >= 2;)
    {
        const size_t opening = text.find(L'%', position);
        position = text.find(L'%', opening + 1) + 1;

        std::set<std::wstring> origin = std::move(origins[0]);
        origin.merge(origins[1]);
        origins.erase(origins.begin(), origins.begin() + 2);

        const std::optional<std::wstring> value =
            ReplacementOf(ToUpper(text.substr(opening + 1, position - opening - 2)), origin, keeps);
        if (!value)
            continue;

        text.replace(opening, position - opening, *value);
        for (auto count = std::ranges::count(*value, L'%'); count > 0; --count)
            origins.push_front(origin);
        position = opening;
        replaced = true;
    }
    return replaced;
}
