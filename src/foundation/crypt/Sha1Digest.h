#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace CryptoPP
{
class SHA1;
}

/// SHA-1. A digest is 20 raw bytes, never text.
class Sha1Digest
{
public:
    Sha1Digest();
    ~Sha1Digest();

    void Reset();
    void Update(std::string_view bytes);
    /// Adds a file to the message; false when it cannot be read to its end.
    bool HashFile(const std::wstring& path);
    std::string Final();

    /// The digest of one file; empty when it cannot be read to its end.
    std::string GetFileHash(const std::wstring& path);

private:
    std::unique_ptr<CryptoPP::SHA1> hash_;
};
