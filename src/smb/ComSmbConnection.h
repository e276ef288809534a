#pragma once

#include "foundation/system/CriticalSection.h"

#include <optional>
#include <string>

/// Maps shares to drive letters for the host, and remembers the last drive. A drive is named like "Z:".
/// The mappings outlive the library, and have nothing to do with the sessions of the jobs.
class ComSmbConnection
{
public:
    static ComSmbConnection& getInstance();

    /// Maps the package share of the current depot server. None also while a drive is remembered.
    std::optional<std::wstring> mapDrive();
    /// Maps a share to the highest letter that takes it; an error that is not the letter's ends the search.
    /// A drive that was mapped before stays, but is forgotten.
    std::optional<std::wstring> connect(const std::wstring& remote, const std::wstring& user,
                                        const std::wstring& password);
    /// Removes the remembered drive. It is forgotten even when that fails.
    bool disconnect();

private:
    ComSmbConnection() = default;

    CriticalSection lock_;
    std::wstring drive_;
};
