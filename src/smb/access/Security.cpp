#include "smb/access/Security.h"

#include "foundation/system/Handle.h"
#include "foundation/text/Text.h"

#include <array>
#include <sddl.h>

bool FailedCall(const wchar_t* intro)
{
    const DWORD error = GetLastError();
    return AccessLog.fail(intro, error, L": ", GetErrorText(error));
}

std::optional<AccountName> LookupSidName(PSID sid)
{
    std::array<wchar_t, MAX_PATH> name{};
    std::array<wchar_t, MAX_PATH> domain{};
    DWORD nameLength = MAX_PATH;
    DWORD domainLength = MAX_PATH;
    SID_NAME_USE use{};
    if (!LookupAccountSidW(nullptr, sid, name.data(), &nameLength, domain.data(), &domainLength, &use))
        return std::nullopt;
    return AccountName{domain.data(), name.data()};
}

std::wstring SidToString(PSID sid)
{
    UniqueLocal<wchar_t*> text;
    ConvertSidToStringSidW(sid, text.put());
    return OrEmpty(text.get());
}

TokenGroupList::TokenGroupList(HANDLE token)
{
    DWORD size = 0;
    const bool sized = GetTokenInformation(token, TokenGroups, nullptr, 0, &size) ||
                       GetLastError() == ERROR_INSUFFICIENT_BUFFER;
    if (sized && size == 0)
    {
        AccessLog.warning(L"GetTokenInformation: No data");
        return;
    }

    std::vector<BYTE> record(size);
    if (sized && GetTokenInformation(token, TokenGroups, record.data(), size, &size))
        record_ = std::move(record);
    else
        FailedCall(L"GetTokenInformation: Errornumber ");
}

std::span<const SID_AND_ATTRIBUTES> TokenGroupList::get() const
{
    if (record_.empty())
        return {};

    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(record_.data());
    return {groups->Groups, groups->GroupCount};
}
