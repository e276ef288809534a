#pragma once

#include <concepts>
#include <cstdint>
#include <guiddef.h>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

/// One part of a text: a wide text or character, a GUID, or an integer or enumerator, written in decimal.
/// It refers to its source, so it lives no longer than the call that it is passed to.
class TextPart
{
public:
    TextPart(std::wstring_view text) : value_(text) {}
    TextPart(const std::wstring& text) : value_(std::wstring_view(text)) {}
    TextPart(const wchar_t* text) : value_(std::wstring_view(text ? text : L"")) {}
    TextPart(const wchar_t& character) : value_(std::wstring_view(&character, 1)) {}
    TextPart(const GUID& id) : value_(&id) {}
    TextPart(std::signed_integral auto number) : value_(int64_t{number}) {}
    TextPart(std::unsigned_integral auto number) : value_(uint64_t{number}) {}

    template <class Enum, class = std::enable_if_t<std::is_enum_v<Enum>>>
    TextPart(Enum number) : value_(static_cast<int64_t>(number))
    {
    }

    void appendTo(std::wstring& text) const;

private:
    std::variant<std::wstring_view, const GUID*, int64_t, uint64_t> value_;
};

std::wstring ConcatParts(std::initializer_list<TextPart> parts);

std::wstring Concat(const auto&... parts)
{
    return ConcatParts({parts...});
}
