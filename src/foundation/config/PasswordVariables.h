#pragma once

#include "DHCPOptionsConfig.h"

#include <string>

/// The name under which the depot password comes as a DHCP option and becomes a machine variable.
inline constexpr auto PasswordVariable = L"DorPW";

/// Whether this DHCP option id carries the depot password, under whatever other names it is requested as
/// well.
bool IsPasswordOption(const DHCPOptionsConfig& requested, int32_t id);

/// Whether a variable of this name holds the depot password: DorPW, or a DHCP option with its id. Letter case
/// does not count, as in the environment.
bool HoldsPassword(const DHCPOptionsConfig& requested, const std::wstring& name);
