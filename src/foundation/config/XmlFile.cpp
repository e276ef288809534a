#include "foundation/config/XmlFile.h"

#include "foundation/files/Files.h"

#include <tinyxml.h>

#include <algorithm>

namespace
{
// All far beyond any real configuration.
constexpr size_t MaxDepth = 100;
constexpr ptrdiff_t MaxTags = 20'000;
constexpr size_t TagsPerRound = 200;

/// TinyXML steps over a whole UTF-8 sequence, also when the text ends inside it.
constexpr size_t Padding = 4;

std::string WithLineFeeds(std::string_view bytes)
{
    std::string text;
    char previous = '\0';
    for (const char byte : bytes)
    {
        if (byte != '\n' || previous != '\r')
            text += byte == '\r' ? '\n' : byte;
        previous = byte;
    }
    return text;
}

bool IsDeeperThan(const TiXmlNode& node, size_t depth)
{
    for (const TiXmlElement* child = node.FirstChildElement(); child; child = child->NextSiblingElement())
    {
        if (depth == 0 || IsDeeperThan(*child, depth - 1))
            return true;
    }
    return false;
}

size_t SkipTags(std::string_view text, size_t position, size_t count)
{
    for (; count > 0 && position != std::string_view::npos; --count)
        position = text.find('<', position + 1);
    return position;
}
} // namespace

std::string LoadXmlFile(const std::wstring& path, TiXmlDocument& document)
{
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes)
        return "Failed to open file";
    if (std::ranges::count(*bytes, '<') > MaxTags)
        return "Too many tags";

    // TinyXML recurses once for each level and has no limit, so a deep document would overflow the host's
    // stack. Counting levels beforehand would have to copy every quirk of its tokeniser. Instead it gets ever
    // longer pieces, each of which can go only a little deeper than the one that was checked before.
    const std::string text = WithLineFeeds(*bytes);
    for (size_t end = 0; end != std::string::npos;)
    {
        end = SkipTags(text, end, TagsPerRound);
        document.Clear();
        document.Parse(text.substr(0, end).append(Padding, '\0').c_str());
        if (IsDeeperThan(document, MaxDepth))
            return "Elements are nested too deeply";
    }

    if (document.Error())
        return document.ErrorDesc();
    // TinyXML accepts a file that was cut off behind its declaration.
    return document.RootElement() ? "" : "Error document empty.";
}
