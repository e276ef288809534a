#include "smb/access/UserToken.h"

#include "foundation/files/Files.h"
#include "foundation/text/Text.h"
#include "smb/access/Security.h"

#include <array>
#include <wtsapi32.h>

namespace
{
constexpr auto Shell = L"explorer.exe";

struct ProcessListCloser
{
    void operator()(WTS_PROCESS_INFOW* list) const { WTSFreeMemory(list); }
};

/// 0 when the account runs no shell.
DWORD FindExplorerProcessId(const std::wstring& account)
{
    alignas(SID) std::array<BYTE, SECURITY_MAX_SID_SIZE> sid{};
    std::vector<wchar_t> domain(4096);
    auto sidSize = static_cast<DWORD>(sid.size());
    auto domainLength = static_cast<DWORD>(domain.size());
    SID_NAME_USE use{};
    if (!LookupAccountNameW(nullptr, account.c_str(), sid.data(), &sidSize, domain.data(), &domainLength,
                            &use))
    {
        FailedCall(L"LookupAccountName: Errornumber ");
        return 0;
    }

    UniqueResource<WTS_PROCESS_INFOW*, ProcessListCloser> processes;
    DWORD count = 0;
    if (!WTSEnumerateProcessesW(WTS_CURRENT_SERVER_HANDLE, 0, 1, processes.put(), &count))
    {
        FailedCall(L"WTSEnumerateProcesses: Errornumber ");
        return 0;
    }

    for (const WTS_PROCESS_INFOW& process : std::span(processes.get(), count))
    {
        // The list names no user for a process that this one may not look into.
        if (EqualsIgnoreCase(OrEmpty(process.pProcessName), Shell) && process.pUserSid &&
            EqualSid(process.pUserSid, sid.data()))
        {
            AccessLog.info(L"Process ID ", process.ProcessId, L" found by name and user: ", account, L", ",
                           Shell);
            return process.ProcessId;
        }
    }
    return 0;
}

void PrintElevationType(TOKEN_ELEVATION_TYPE type)
{
    if (type < TokenElevationTypeDefault || type > TokenElevationTypeLimited)
        return;

    constexpr std::array Names{"Default", "Full", "Limited"};
    const std::string name = Names.at(static_cast<size_t>(type) - 1);
    WriteBlock(GetStdHandle(STD_OUTPUT_HANDLE), "TokenElevationType=TokenElevationType" + name + "\r\n");
}

std::optional<TOKEN_ELEVATION_TYPE> GetTokenElevationType(HANDLE token)
{
    TOKEN_ELEVATION_TYPE type{};
    DWORD size = 0;
    if (GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size))
    {
        PrintElevationType(type);
        return type;
    }

    // A system that knows no elevation does not know the question either.
    if (GetLastError() == ERROR_INVALID_PARAMETER)
        return TokenElevationTypeDefault;

    FailedCall(L"GetTokenInformation TokenElevationType FAILED ");
    return std::nullopt;
}

/// The token of a process; of an administrator without elevation, the one that has all the user's groups.
UniqueHandle OpenFullToken(DWORD processId)
{
    const UniqueHandle process(OpenProcess(MAXIMUM_ALLOWED, FALSE, processId));
    UniqueHandle token;
    if (!process || !OpenProcessToken(process.get(), TOKEN_DUPLICATE | TOKEN_QUERY, token.put()))
        return {};

    const std::optional<TOKEN_ELEVATION_TYPE> elevation = GetTokenElevationType(token.get());
    if (!elevation)
        return {};
    if (*elevation != TokenElevationTypeLimited)
        return token;

    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    if (GetTokenInformation(token.get(), TokenLinkedToken, &linked, sizeof linked, &size))
        return UniqueHandle(linked.LinkedToken);

    FailedCall(L"GetTokenInformation: Errornumber ");
    return {};
}

bool IsBroadGroup(PSID sid)
{
    if (*GetSidSubAuthorityCount(sid) > 0 && *GetSidSubAuthority(sid, 0) == SECURITY_BUILTIN_DOMAIN_RID)
        return true;
    return IsWellKnownSid(sid, WinAuthenticatedUserSid) || IsWellKnownSid(sid, WinInteractiveSid) ||
           IsWellKnownSid(sid, WinThisOrganizationSid);
}

std::vector<SID_AND_ATTRIBUTES> CollectSidsToDisable(const TokenGroupList& groups)
{
    std::vector<SID_AND_ATTRIBUTES> broad;
    for (const SID_AND_ATTRIBUTES& group : groups.get())
    {
        if (const auto account = IsBroadGroup(group.Sid) ? LookupSidName(group.Sid) : std::nullopt)
        {
            AccessLog.info(L"Restrict ", account->domain, L'\\', account->name);
            broad.push_back(group);
        }
    }
    return broad;
}

UniqueHandle CreateRestrictedUserToken(HANDLE token)
{
    const TokenGroupList groups(token);
    if (groups.get().empty())
        return {};

    std::vector<SID_AND_ATTRIBUTES> disabled = CollectSidsToDisable(groups);
    UniqueHandle restricted;
    if (CreateRestrictedToken(token, 0, static_cast<DWORD>(disabled.size()), disabled.data(), 0, nullptr, 0,
                              nullptr, restricted.put()))
        AccessLog.info(L"Got restricted token");
    else
        FailedCall(L"CreateRestrictedToken: Errornumber ");
    return restricted;
}
} // namespace

UniqueHandle GetUserToken(const std::wstring& account)
{
    const DWORD processId = FindExplorerProcessId(account);
    if (processId == 0)
    {
        AccessLog.error(L"No ", Shell, L" process found for ", account);
        return {};
    }

    const UniqueHandle full = OpenFullToken(processId);
    if (!full)
        return {};

    const UniqueHandle restricted = CreateRestrictedUserToken(full.get());
    UniqueHandle duplicate;
    if (DuplicateToken(restricted ? restricted.get() : full.get(), SecurityImpersonation, duplicate.put()))
        AccessLog.info(L"Token successfully duplicated");
    else
        FailedCall(L"DuplicateTokenEx: Errornumber ");
    return duplicate;
}
