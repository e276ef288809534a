#include "foundation/crypt/Sha1Digest.h"

#include "foundation/files/Files.h"

#include <cryptopp/sha.h>

#include <vector>

Sha1Digest::Sha1Digest() : hash_(std::make_unique<CryptoPP::SHA1>()) {}

Sha1Digest::~Sha1Digest() = default;

void Sha1Digest::Reset()
{
    hash_->Restart();
}

void Sha1Digest::Update(std::string_view bytes)
{
    hash_->Update(reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
}

bool Sha1Digest::HashFile(const std::wstring& path)
{
    const UniqueHandle file = OpenFileHandle(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!file)
        return false;

    std::vector<char> block(64 * 1024);
    while (const std::optional<size_t> count = ReadBlock(file.get(), block))
    {
        if (*count == 0)
            return true;
        Update({block.data(), *count});
    }
    return false;
}

std::string Sha1Digest::Final()
{
    std::string digest(CryptoPP::SHA1::DIGESTSIZE, '\0');
    hash_->Final(reinterpret_cast<CryptoPP::byte*>(digest.data()));
    return digest;
}

std::string Sha1Digest::GetFileHash(const std::wstring& path)
{
    Reset();
    return HashFile(path) ? Final() : std::string();
}
