/*
 * Stands between the library and CreateFileW and ReadFile. Opening a file notes whether its path
 * is on a share, and a successful read looks its handle up to decide whether the bytes must pass
 * the line.
 */
#pragma once

#include "support/DepotServer.h"
#include "support/ImportReplacement.h"

#include <mutex>

/// A depot on a share. Whatever the library reads from a file that it opened by a UNC path goes over the
/// line.
class ShareDepot : public DepotServer
{
public:
    explicit ShareDepot(Folder root) : root_(std::move(root)) {}

    ProtocolEntry entry() const override { return ShareEntryFor(root_); }

private:
    HANDLE note(HANDLE file, std::wstring_view path)
    {
        const std::lock_guard lock(mutex_);
        // Overwrites an older entry, since Windows reuses handle values. \\server\share\a counts
        // as a share, \\?\C:\a does not.
        isOnShare_[file] = path.starts_with(L"\\\\") && !path.starts_with(L"\\\\?\\C:");
        return file;
    }

    bool isOnShare(HANDLE file)
    {
        const std::lock_guard lock(mutex_);
        return isOnShare_[file];
    }

    const Folder root_;
    std::mutex mutex_;
    std::map<HANDLE, bool> isOnShare_;

    // The replacements come after the mutex and the map, which their calls need.
    const ImportReplacement open_ =
        REPLACE_IMPORT(CreateFileW, [this](auto real, const wchar_t* path, auto... rest) {
            return note(real(path, rest...), path);
        });
    const ImportReplacement read_ = REPLACE_IMPORT(
        ReadFile, [this](auto real, HANDLE file, void* data, DWORD size, DWORD* count, auto wait) {
            if (!real(file, data, size, count, wait))
                return false;
            // The real read has already succeeded; a line that refuses the bytes turns it into a
            // lost connection.
            if (!isOnShare(file) || line.carry({static_cast<char*>(data), *count}, [](auto) { return true; }))
                return true;

            SetLastError(ERROR_NETNAME_DELETED);
            return false;
        });
};
