#include "jobs/remote/FileHandleTable.h"

#include <algorithm>

namespace
{
constexpr uint32_t HighestId = 32767;

bool HasExpired(const TokenFile& file)
{
    return UnixNow() > file.cacheEndTime;
}
} // namespace

std::shared_ptr<TokenFile> FileHandleTable::openFileHandle(const std::wstring& name, int32_t lifetimeSeconds)
{
    const ScopedCriticalSection lock(lock_);
    if (name.empty() || files_.size() >= HighestId)
        return nullptr;

    auto file = std::make_shared<TokenFile>(name, lifetimeSeconds);
    do
        file->internId = std::uniform_int_distribution<uint32_t>(1, HighestId)(ids_);
    while (!files_.try_emplace(file->internId, file).second);
    return file;
}

std::shared_ptr<TokenFile> FileHandleTable::getFileHandle(uint32_t id)
{
    const ScopedCriticalSection lock(lock_);
    const auto found = files_.find(id);
    if (found == files_.end())
        return nullptr;
    if (!HasExpired(*found->second))
        return found->second;

    files_.erase(found);
    return nullptr;
}

bool FileHandleTable::isFileOpen(const std::wstring& name)
{
    const ScopedCriticalSection lock(lock_);
    const auto hasName = [&](const auto& entry) { return entry.second->name == name; };
    std::erase_if(files_, [&](const auto& entry) { return hasName(entry) && HasExpired(*entry.second); });
    return std::ranges::any_of(files_, hasName);
}

bool FileHandleTable::closeFileHandle(uint32_t id)
{
    const ScopedCriticalSection lock(lock_);
    return files_.erase(id) > 0;
}

void FileHandleTable::clearFileHandles()
{
    const ScopedCriticalSection lock(lock_);
    files_.clear();
}
