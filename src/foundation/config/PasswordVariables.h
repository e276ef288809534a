#pragma once

#include "DHCPOptionsConfig.h"

#include <string>

/// The name under which the depot password comes as a DHCP option and becomes a machine variable.
inline constexpr auto PasswordVariable = L"DorPW";

/// Where the library publishes the server that it has chosen, with its account, for the agent's other
/// programs. Any process of the agent may have written it.
inline constexpr auto PublishedServerKey = L"Software\\Halvoran\\Platform\\Service\\Host\\Server";
/// The published password, as it was configured: plain or protected.
inline constexpr auto PublishedPasswordValue = L"Password";

/// Whether this DHCP option id carries the depot password, under whatever other names it is requested as
/// well.
bool IsPasswordOption(const DHCPOptionsConfig& requested, int32_t id);

/// Whether a variable of this name holds the depot password: DorPW, or a DHCP option with its id. Letter case
/// does not count, as in the environment.
bool HoldsPassword(const DHCPOptionsConfig& requested, const std::wstring& name);
