#pragma once

#include "foundation/Tracer.h"

#include <string>

/// The lines of the server availability check. Its mark stands in place of level word and component.
inline constexpr Tracer CheckLog{L"",
                                 {.information = L"[SAC] ", .warning = L"[SAC] ", .error = L"[SAC] Error"}};

/// All that a trace line may tell of a password.
inline const wchar_t* PasswordState(const std::wstring& password)
{
    return password.empty() ? L"not set" : L"is set";
}
