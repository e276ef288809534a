#include "foundation/text/Concat.h"

#include "foundation/text/Text.h"

void TextPart::appendTo(std::wstring& text) const
{
    if (const auto* view = std::get_if<std::wstring_view>(&value_))
        text += *view;
    else if (const auto* id = std::get_if<const GUID*>(&value_))
        text += GuidToString(**id);
    else if (const auto* number = std::get_if<int64_t>(&value_))
        text += std::to_wstring(*number);
    else
        text += std::to_wstring(std::get<uint64_t>(value_));
}

std::wstring ConcatParts(std::initializer_list<TextPart> parts)
{
    std::wstring text;
    for (const TextPart& part : parts)
        part.appendTo(text);
    return text;
}
