#pragma once

#include "jobs/transport/FileList.h"

#include <string>
#include <unordered_set>

/// Tells which local entries the depot has too. Names compare as Windows compares them, whichever
/// separators and letter case the lister used.
class DepotContents
{
public:
    explicit DepotContents(const FileList& listing);

    /// True also for a folder above a listed entry, and for the unfinished download of a listed file. False
    /// for a local name that Windows reads otherwise, such as "a.txt." beside the depot's "a.txt".
    bool holds(const FileListEntry& local) const;

private:
    std::unordered_set<std::wstring> files_;
    std::unordered_set<std::wstring> folders_;
    bool hasInfName_ = false;
};
