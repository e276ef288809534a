#include "smb/access/SecurityTrace.h"

#include "smb/access/Security.h"

#include <algorithm>
#include <array>
#include <bit>
#include <map>

namespace
{
enum class AceLayout
{
    Simple,
    Object,
};

struct AceKind
{
    BYTE type;
    const wchar_t* text;
    AceLayout layout;
};

constexpr auto AceKinds = std::to_array<AceKind>({
    {ACCESS_ALLOWED_ACE_TYPE, L"allow", AceLayout::Simple},
    {ACCESS_DENIED_ACE_TYPE, L"deny", AceLayout::Simple},
    {SYSTEM_AUDIT_ACE_TYPE, L"audit", AceLayout::Simple},
    {SYSTEM_ALARM_ACE_TYPE, L"alarm", AceLayout::Simple},
    {ACCESS_ALLOWED_OBJECT_ACE_TYPE, L"object allow", AceLayout::Object},
    {ACCESS_DENIED_OBJECT_ACE_TYPE, L"object deny", AceLayout::Object},
    {SYSTEM_AUDIT_OBJECT_ACE_TYPE, L"object audit", AceLayout::Object},
    {SYSTEM_ALARM_OBJECT_ACE_TYPE, L"object alarm", AceLayout::Object},
    {ACCESS_ALLOWED_CALLBACK_ACE_TYPE, L"allow with callback", AceLayout::Simple},
    {ACCESS_DENIED_CALLBACK_ACE_TYPE, L"deny with callback", AceLayout::Simple},
    {ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE, L"object allow with callback", AceLayout::Object},
    {ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE, L"object deny with callback", AceLayout::Object},
    {SYSTEM_AUDIT_CALLBACK_ACE_TYPE, L"audit with callback", AceLayout::Simple},
    {SYSTEM_ALARM_CALLBACK_ACE_TYPE, L"alarm with callback", AceLayout::Simple},
    {SYSTEM_AUDIT_CALLBACK_OBJECT_ACE_TYPE, L"object audit with callback", AceLayout::Object},
    {SYSTEM_ALARM_CALLBACK_OBJECT_ACE_TYPE, L"object alarm with callback", AceLayout::Object},
});

constexpr auto RightNames = std::to_array<std::pair<ACCESS_MASK, const wchar_t*>>({
    {DELETE, L"DELETE"},
    {READ_CONTROL, L"READ_CONTROL"},
    {WRITE_DAC, L"WRITE_DAC"},
    {WRITE_OWNER, L"WRITE_OWNER"},
    {SYNCHRONIZE, L"SYNCHRONIZE"},
    {STANDARD_RIGHTS_REQUIRED, L"STANDARD_RIGHTS_REQUIRED"},
    {STANDARD_RIGHTS_READ, L"STANDARD_RIGHTS_READ"},
    {STANDARD_RIGHTS_WRITE, L"STANDARD_RIGHTS_WRITE"},
    {STANDARD_RIGHTS_EXECUTE, L"STANDARD_RIGHTS_EXECUTE"},
    {STANDARD_RIGHTS_ALL, L"STANDARD_RIGHTS_ALL"},
    {SPECIFIC_RIGHTS_ALL, L"SPECIFIC_RIGHTS_ALL"},
});

std::wstring AccessMaskToString(ACCESS_MASK mask)
{
    std::wstring names;
    for (const auto& [rights, name] : RightNames)
    {
        if ((mask & rights) == rights)
            names.append(names.empty() ? L"" : L" | ").append(name);
    }
    return names;
}

/// Null when the entry is too short to hold its SID.
PSID TrusteeOf(ACE_HEADER* ace, AceLayout layout)
{
    size_t offset = offsetof(ACCESS_ALLOWED_ACE, SidStart);
    if (layout == AceLayout::Object)
    {
        offset = offsetof(ACCESS_ALLOWED_OBJECT_ACE, ObjectType);
        if (ace->AceSize < offset)
            return nullptr;

        // Each of the two GUIDs takes up room only when its flag is set.
        const DWORD guids = reinterpret_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(ace)->Flags &
                            (ACE_OBJECT_TYPE_PRESENT | ACE_INHERITED_OBJECT_TYPE_PRESENT);
        offset += sizeof(GUID) * static_cast<size_t>(std::popcount(guids));
    }
    if (ace->AceSize < offset + GetSidLengthRequired(0))
        return nullptr;

    const PSID sid = reinterpret_cast<BYTE*>(ace) + offset;
    return offset + GetSidLengthRequired(*GetSidSubAuthorityCount(sid)) <= ace->AceSize ? sid : nullptr;
}

std::wstring DescribeAce(ACE_HEADER* ace)
{
    const auto kind = std::ranges::find(AceKinds, ace->AceType, &AceKind::type);
    const PSID trustee = kind == AceKinds.end() ? nullptr : TrusteeOf(ace, kind->layout);
    if (!trustee)
        return L"Unknown ACE ";

    const AccountName account = LookupSidName(trustee).value_or(AccountName{L"", SidToString(trustee)});
    return Concat(kind->text, L": ", account.domain, L'\\', account.name, L" to ",
                  AccessMaskToString(reinterpret_cast<const ACCESS_ALLOWED_ACE*>(ace)->Mask));
}

using NamesBySid = std::map<std::wstring, std::wstring>;

void CollectTokenUser(HANDLE token, const std::wstring& account, NamesBySid& names)
{
    std::vector<BYTE> record(sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE);
    DWORD size = 0;
    if (GetTokenInformation(token, TokenUser, record.data(), static_cast<DWORD>(record.size()), &size))
        names[SidToString(reinterpret_cast<const TOKEN_USER*>(record.data())->User.Sid)] = account;
}

void CollectTokenGroups(HANDLE token, NamesBySid& names)
{
    const TokenGroupList groups(token);
    for (const SID_AND_ATTRIBUTES& group : groups.get())
    {
        const std::wstring sid = SidToString(group.Sid);
        if (const std::optional<AccountName> account = LookupSidName(group.Sid))
        {
            names[sid] =
                Concat(account->domain, account->domain.empty() ? L"" : L"\\", account->name,
                       group.Attributes & SE_GROUP_ENABLED ? L"" : L" !SE_GROUP_ENABLED",
                       group.Attributes & SE_GROUP_USE_FOR_DENY_ONLY ? L" SE_GROUP_USE_FOR_DENY_ONLY" : L"");
        }
        else if (GetLastError() == ERROR_TRUSTED_RELATIONSHIP_FAILURE)
        {
            names[sid] = sid;
        }
    }
}
} // namespace

void TraceToken(HANDLE token, const std::wstring& account)
{
    NamesBySid names;
    CollectTokenUser(token, account, names);
    CollectTokenGroups(token, names);

    AccessLog.info(L"------------- Token Trace --------------------");
    for (const auto& [sid, name] : names)
        AccessLog.info(L" SID : ", name, L"(", sid, L")");
    AccessLog.info(L"------------- Token Trace End --------------------");
}

void TraceSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor)
{
    AccessLog.info(L"-------------  Trace security descriptor --------------------");
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    ACL* list = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted))
        return;

    // A list can be present and null, which allows everything.
    void* ace = nullptr;
    for (DWORD index = 0; present && list && index < list->AceCount && GetAce(list, index, &ace); ++index)
        AccessLog.info(L"DACL:", DescribeAce(static_cast<ACE_HEADER*>(ace)));
    AccessLog.info(L"-------------  Trace security descriptor end --------------------");
}
