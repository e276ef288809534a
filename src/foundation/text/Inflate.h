#pragma once

#include <string>
#include <string_view>

/// Appends the content of a zlib stream to `output`. Answers 0 for a complete stream, else zlib's error:
/// -3 for data that is corrupt, cut short or bound to a dictionary.
[[nodiscard]] int InflateToString(std::string_view compressed, std::string& output);
