#include "smb/access/FileAccessChecker.h"

#include "foundation/files/Path.h"
#include "smb/access/Security.h"
#include "smb/access/SecurityTrace.h"
#include "smb/access/UserToken.h"

namespace
{
std::optional<std::vector<BYTE>> GetSecurityDesc(const std::wstring& path)
{
    constexpr SECURITY_INFORMATION Wanted =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

    const std::wstring longPath = ToLongPath(path);
    DWORD size = 0;
    GetFileSecurityW(longPath.c_str(), Wanted, nullptr, 0, &size);
    std::vector<BYTE> descriptor(size);
    if (size > 0 && GetFileSecurityW(longPath.c_str(), Wanted, descriptor.data(), size, &size))
        return descriptor;

    AccessLog.info(L"GetFileSecurity: Errornumber ", GetLastError());
    return std::nullopt;
}
} // namespace

FileAccessChecker::FileAccessChecker(std::wstring account)
    : account_(std::move(account)), token_(GetUserToken(account_))
{
    if (!token_)
        return;

    privilege_.emplace();
    TraceToken(token_.get(), account_);
}

bool FileAccessChecker::CheckAccess(const std::wstring& path) const
{
    if (!token_)
        return false;

    AccessLog.info(L"Checking access for user ", account_, L" on file ", path);
    std::optional<std::vector<BYTE>> descriptor = GetSecurityDesc(path);
    if (!descriptor)
        return false;

    TraceSecurityDescriptor(descriptor->data());
    return RunAccessCheck(descriptor->data());
}

bool FileAccessChecker::RunAccessCheck(PSECURITY_DESCRIPTOR descriptor) const
{
    constexpr DWORD Desired = FILE_READ_DATA;
    GENERIC_MAPPING mapping{
        .GenericRead = Desired, .GenericWrite = 0, .GenericExecute = 0, .GenericAll = Desired};

    // No privilege grants the reading of data in this check, so the set never outgrows its record.
    PRIVILEGE_SET privileges{};
    DWORD privilegesSize = sizeof privileges;
    DWORD granted = 0;
    BOOL status = FALSE;
    if (!AccessCheck(descriptor, token_.get(), Desired, &mapping, &privileges, &privilegesSize, &granted,
                     &status))
        return FailedCall(L"AccessCheck failed ");
    if (!status)
        return AccessLog.fail(L"AccessCheck AccessStatus FALSE for desired access ", Desired);

    AccessLog.info(L"AccessCheck: Granted access ", granted, L", Desired access ", Desired);
    return granted == Desired;
}
