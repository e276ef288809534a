#pragma once

#include "foundation/text/Text.h"

#include <map>
#include <string>
#include <string_view>

namespace hlvn_file
{
/// Reads an ini file: 8-bit text, or UTF-16 after the mark FF FE. No line is an error.
///
/// Names match whatever the case of the letters A to Z. Of two sections with one name the first counts, of
/// two equal keys in a section the last. What stands before the first section has the empty section name.
class ini_file
{
public:
    /// Forgets the earlier content. False when the file cannot be read.
    bool load(const std::string& path);
    /// Keeps the file name.
    void clear() { sections_.clear(); }

    bool has_section(const std::string& section) const;
    bool has_key(const std::string& section, const std::string& key) const;
    /// Empty when the key is missing. Of a UTF-16 character only the low byte comes back.
    std::string get_value(const std::string& section, const std::string& key) const;

    std::string get_file_name() const { return path_; }

private:
    using compare_no_case = LessIgnoringAsciiCase;
    using ini_section = std::map<std::wstring, std::wstring, compare_no_case>;

    void parse(std::wstring_view text);
    const std::wstring* find_value(const std::string& section, const std::string& key) const;

    std::string path_;
    std::map<std::wstring, ini_section, compare_no_case> sections_;
};
} // namespace hlvn_file
