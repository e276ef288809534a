#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct StreamReaderException
{
    const char* message;
};

/// Reads the fields of a received buffer, which must outlive the reader. A read that finds too few bytes
/// throws StreamReaderException and leaves the position where it was.
class StreamReader
{
public:
    explicit StreamReader(std::string_view data) : data_(data) {}

    /// Eight bytes, little-endian.
    int64_t ReadInt64();
    /// The text up to the next NUL, or to the end when there is none.
    std::string ReadString();
    /// All that is left: at least one byte.
    std::string ReadToEnd();

    bool AtEnd() const { return position_ >= data_.size(); }

private:
    std::string_view rest(size_t atLeast) const;

    std::string_view data_;
    size_t position_ = 0;
};
