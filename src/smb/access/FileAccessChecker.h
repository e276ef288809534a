#pragma once

#include "foundation/system/Handle.h"
#include "smb/access/SecurityPrivilege.h"

#include <optional>
#include <string>

/// Tells whether a user who is logged on may read a file. Only the user's own account and specific groups
/// count: a right that a file gives to a built-in group or to all authenticated users is not enough.
/// One thread uses a checker from its construction to its end.
class FileAccessChecker
{
public:
    /// `account` is a user name, with or without its domain and a backslash in front.
    explicit FileAccessChecker(std::wstring account);

    /// False also when the user is not logged on, or the answer cannot be had. The reason is traced.
    bool CheckAccess(const std::wstring& path) const;

private:
    bool RunAccessCheck(PSECURITY_DESCRIPTOR descriptor) const;

    const std::wstring account_;
    const UniqueHandle token_;
    std::optional<SecurityPrivilege> privilege_;
};
