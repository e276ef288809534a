#pragma once

#include "foundation/files/WriteLocalEntity.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

/// Tells a download which of its files may be there already. Each folder is listed once, the first time that
/// it is asked about, so that a file that was not there, nor an unfinished download of it, need not be looked
/// for: looking for a missing file costs about as much as opening one.
class LocalFiles
{
public:
    /// Possible unless the folder was listed and held neither the file nor a temporary file of it. A file
    /// counts as there once it has been asked about, because the download that asked may have written it.
    WriteLocalEntity::Existing existing(const std::wstring& path);

private:
    /// The names in a folder, as Windows compares them; none when it could not be listed.
    using Names = std::optional<std::unordered_set<std::wstring>>;

    static Names list(const std::wstring& folder);

    std::unordered_map<std::wstring, Names> folders_;
};
