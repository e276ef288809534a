#include "foundation/text/StreamReader.h"

#include <cstring>

int64_t StreamReader::ReadInt64()
{
    int64_t value = 0;
    std::memcpy(&value, rest(sizeof value).data(), sizeof value);
    position_ += sizeof value;
    return value;
}

std::string StreamReader::ReadString()
{
    const std::string_view bytes = rest(1);
    std::string text(bytes.substr(0, bytes.find('\0')));
    position_ += text.size() + 1;
    return text;
}

std::string StreamReader::ReadToEnd()
{
    std::string bytes(rest(1));
    position_ = data_.size();
    return bytes;
}

std::string_view StreamReader::rest(size_t atLeast) const
{
    if (data_.empty())
        throw StreamReaderException{"Data buffer empty"};
    if (position_ + atLeast > data_.size())
        throw StreamReaderException{"Data buffer too small"};
    return data_.substr(position_);
}
