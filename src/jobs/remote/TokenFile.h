#pragma once

#include "foundation/system/Handle.h"
#include "foundation/text/StreamReader.h"
#include "foundation/time/UnixTime.h"
#include "jobs/Protocol.h"

#include <optional>
#include <string>

/// One file that the host has opened on the depot. It has no lock: one job at a time works on it.
/// A file that is still open over the share is closed with its record.
struct TokenFile
{
    TokenFile(std::wstring fileName, int32_t lifetimeSeconds);

    /// Takes over a file that was opened on the share. When its size or time cannot be read, nothing changes
    /// and the handle stays with the caller.
    [[nodiscard]] bool SetFromHandle(UniqueHandle& handle, const std::wstring& path);

    /// The start of the web service's read, write and close requests. None when a text cannot be made narrow.
    std::optional<std::string> Pack() const;
    /// Reads the start of the web service's answers. Throws StreamReaderException when that is too short.
    void Unpack(StreamReader& answer);

    std::wstring ToString() const;

    /// The transport that holds the file open.
    Protocol state = Protocol::Undefined;
    const std::wstring name;
    const UnixTime cacheEndTime;
    /// The host's handle id.
    uint32_t internId = 0;
    std::wstring fullPath;
    int64_t size = 0;
    UnixTime lastWriteTime = 0;

    UniqueHandle fileHandle;

    int64_t serverHandle = 0;
    int64_t sharedFileHandle = -1;
    std::wstring sharedFileName;
    int32_t secondsToLife = -1;
};

/// The name by which the web service tells this process from all others.
std::wstring GetClientId();
