#pragma once

#include "foundation/system/CriticalSection.h"
#include "jobs/remote/TokenFile.h"

#include <map>
#include <memory>
#include <random>

/// The remote files that the host has open, by handle id. 0 is never an id. A record that leaves the table
/// lives on for as long as a job works on it. An expired one leaves when a lookup meets it.
class FileHandleTable
{
public:
    /// Null for an empty name, and when every id is taken.
    std::shared_ptr<TokenFile> openFileHandle(const std::wstring& name, int32_t lifetimeSeconds);
    /// Null when the id is unknown or has expired.
    std::shared_ptr<TokenFile> getFileHandle(uint32_t id);
    /// Letter case counts.
    bool isFileOpen(const std::wstring& name);
    bool closeFileHandle(uint32_t id);
    void clearFileHandles();

private:
    CriticalSection lock_;
    std::map<uint32_t, std::shared_ptr<TokenFile>> files_;
    std::minstd_rand ids_;
};
