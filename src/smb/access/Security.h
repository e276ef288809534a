#pragma once

#include "foundation/Tracer.h"

#include <windows.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

// What the steps of the access check share.

inline constexpr Tracer AccessLog{L"File access checker"};

/// Traces `intro`, the number of the thread's last error and its text, and answers false.
bool FailedCall(const wchar_t* intro);

struct AccountName
{
    std::wstring domain;
    std::wstring name;
};

/// None, with the thread's last error set, for a SID that this machine has no name for.
std::optional<AccountName> LookupSidName(PSID sid);
std::wstring SidToString(PSID sid);

/// The groups of an access token. There are none, and the reason is traced, when they cannot be read.
class TokenGroupList
{
public:
    explicit TokenGroupList(HANDLE token);

    /// Valid as long as this object.
    std::span<const SID_AND_ATTRIBUTES> get() const;

private:
    std::vector<BYTE> record_;
};
