#pragma once

#include "support/ImportReplacement.h"

#include <mutex>
#include <string>
#include <vector>

/// Refuses each call of the code under test that would reach a device through the name of a file ("COM1.log",
/// "sub\aux"), and keeps its path. The system itself says what a path reaches.
class DeviceOpens
{
public:
    std::vector<std::wstring> paths() const
    {
        const std::scoped_lock lock(mutex_);
        return paths_;
    }

private:
    bool refuses(const wchar_t* path)
    {
        wchar_t full[MAX_PATH] = {};
        const std::wstring_view given = path;
        if (given.starts_with(L"\\\\.\\") || given.starts_with(L"\\\\?\\") ||
            GetFullPathNameW(path, MAX_PATH, full, nullptr) == 0 ||
            !std::wstring_view(full).starts_with(L"\\\\.\\"))
            return false;

        const std::scoped_lock lock(mutex_);
        paths_.emplace_back(path);
        SetLastError(ERROR_ACCESS_DENIED);
        return true;
    }

    /// Stands in for a call with a path as its first argument, which answers `refused` for a device.
    template <class Result>
    struct Guard
    {
        auto operator()(auto real, const wchar_t* path, auto... rest) const
        {
            return opens->refuses(path) ? refused : real(path, rest...);
        }

        DeviceOpens* opens;
        Result refused;
    };

    mutable std::mutex mutex_;
    std::vector<std::wstring> paths_;
    const ImportReplacement create_ = REPLACE_IMPORT(CreateFileW, Guard<HANDLE>{this, INVALID_HANDLE_VALUE});
    const ImportReplacement delete_ = REPLACE_IMPORT(DeleteFileW, Guard<BOOL>{this, FALSE});
    const ImportReplacement removeFolder_ = REPLACE_IMPORT(RemoveDirectoryW, Guard<BOOL>{this, FALSE});
    const ImportReplacement makeFolder_ = REPLACE_IMPORT(CreateDirectoryW, Guard<BOOL>{this, FALSE});
    const ImportReplacement attributes_ =
        REPLACE_IMPORT(GetFileAttributesW, Guard<DWORD>{this, INVALID_FILE_ATTRIBUTES});
    const ImportReplacement setAttributes_ = REPLACE_IMPORT(SetFileAttributesW, Guard<BOOL>{this, FALSE});
    const ImportReplacement find_ = REPLACE_IMPORT(FindFirstFileW, Guard<HANDLE>{this, INVALID_HANDLE_VALUE});
    const ImportReplacement move_ = REPLACE_IMPORT(MoveFileExW, Guard<BOOL>{this, FALSE});
};
