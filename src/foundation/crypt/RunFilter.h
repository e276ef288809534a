#pragma once

#include <cryptopp/filters.h>

#include <string>
#include <string_view>

/// Passes one whole message through a filter of Crypto++, whose exceptions reach the caller.
inline std::string RunFilter(CryptoPP::Filter&& filter, std::string_view input)
{
    filter.Put(reinterpret_cast<const CryptoPP::byte*>(input.data()), input.size());
    filter.MessageEnd();

    std::string output;
    CryptoPP::StringSink sink(output);
    filter.TransferTo(sink);
    return output;
}
