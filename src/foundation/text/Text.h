#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// Converts in the process's current locale, up to the first NUL. None when the text cannot be converted.
std::optional<std::wstring> AnsiToWideAlloc(std::string_view text);
std::optional<std::string> WideToAnsi(std::wstring_view text);

/// A text from the host, with NULL taken as the empty text.
std::wstring OrEmpty(const wchar_t* text);

/// Copies a text and its NUL into a buffer of `capacity` characters. A text that does not fit leaves the
/// buffer empty and answers false: a path that is cut short would name another file.
bool CopyToBuffer(std::wstring_view text, wchar_t* buffer, size_t capacity);

/// The decimal number at the start of a text; 0 when there is none.
int64_t ParseInteger(const std::wstring& text);

/// Two lower-case digits for every byte.
std::string ToHex(std::string_view bytes);

/// Lower-case digits and dashes, without braces.
std::wstring GuidToString(const GUID& id);
std::optional<GUID> GuidFromString(const std::wstring& text);

/// The system's text for an error, without its line break; none when it has none.
std::optional<std::wstring> FindSystemMessage(DWORD error);
/// That text, or else the error's number. Empty for 0.
std::wstring GetErrorText(DWORD error);
std::wstring LastErrorText();

std::wstring TrimLeft(std::wstring_view text, std::wstring_view characters);
std::wstring TrimRight(std::wstring_view text, std::wstring_view characters);

enum class TextEnd
{
    Front,
    Back,
};

/// The text with `delimiter` at one end. An empty text gets one at its front, but none at its back.
[[nodiscard]] std::wstring EnsureDelimiter(std::wstring text, wchar_t delimiter, TextEnd end = TextEnd::Back);

/// Letter case as Windows ignores it in file names.
bool EqualsIgnoreCase(std::wstring_view left, std::wstring_view right);
std::wstring ToUpper(std::wstring text);

/// Orders names without regard to the case of A to Z.
struct LessIgnoringAsciiCase
{
    bool operator()(const std::wstring& left, const std::wstring& right) const;
};

/// A variable of the process environment; none when it is not set.
std::optional<std::wstring> GetProcessVariable(const std::wstring& name);

/// Replaces each %NAME% by its variable's value, and the references in that value in turn. Unknown names
/// stay, and so does a reference inside its own value, and one to a variable for which `keeps` answers true
/// (it is given the name in upper case). True when anything was replaced.
bool ExpandPercentVariables(std::wstring& text,
                            const std::function<bool(const std::wstring& name)>& keeps = nullptr);
