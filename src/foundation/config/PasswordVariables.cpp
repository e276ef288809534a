#include "foundation/config/PasswordVariables.h"

#include "foundation/text/Text.h"

#include <algorithm>

bool IsPasswordOption(const DHCPOptionsConfig& requested, int32_t id)
{
    return std::ranges::any_of(requested, [id](const auto& option) {
        return option.second == id && EqualsIgnoreCase(option.first, PasswordVariable);
    });
}

bool HoldsPassword(const DHCPOptionsConfig& requested, const std::wstring& name)
{
    return EqualsIgnoreCase(name, PasswordVariable) ||
           std::ranges::any_of(requested, [&](const auto& option) {
               return EqualsIgnoreCase(option.first, name) && IsPasswordOption(requested, option.second);
           });
}
