#include "smb/access/SecurityPrivilege.h"

#include "foundation/system/CriticalSection.h"
#include "smb/access/Security.h"

namespace
{
struct ProcessUsers
{
    CriticalSection lock;
    int count = 0;
};

ProcessUsers& GetProcessUsers()
{
    static ProcessUsers users;
    return users;
}

void SetPrivilege(HANDLE token, DWORD attributes)
{
    TOKEN_PRIVILEGES privileges{.PrivilegeCount = 1, .Privileges = {{.Luid = {}, .Attributes = attributes}}};
    if (!LookupPrivilegeValueW(nullptr, L"SeSecurityPrivilege", &privileges.Privileges[0].Luid))
        FailedCall(L"SetPrivilege ");
    else if (!AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr))
        FailedCall(L"AdjustTokenPrivileges ");
}
} // namespace

SecurityPrivilege::SecurityPrivilege()
{
    constexpr DWORD Access = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY;
    isProcessToken_ = !OpenThreadToken(GetCurrentThread(), Access, TRUE, token_.put());
    if (isProcessToken_ && !OpenProcessToken(GetCurrentProcess(), Access, token_.put()))
    {
        FailedCall(L"SetPrivilege:, open token failed ");
        return;
    }

    const ScopedCriticalSection lock(GetProcessUsers().lock);
    SetPrivilege(token_.get(), SE_PRIVILEGE_ENABLED);
    if (isProcessToken_)
        ++GetProcessUsers().count;
}

SecurityPrivilege::~SecurityPrivilege()
{
    if (!token_)
        return;

    const ScopedCriticalSection lock(GetProcessUsers().lock);
    if (!isProcessToken_ || --GetProcessUsers().count == 0)
        AccessLog.guard([this] { SetPrivilege(token_.get(), 0); });
}
