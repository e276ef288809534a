#pragma once

#include "foundation/config/PasswordVariables.h"

/// The names under which a server and its account come as DHCP options and machine variables.
namespace ServerOption
{
inline constexpr auto Server = L"DorvaneServer";
inline constexpr auto User = L"DorUser";
inline constexpr auto Password = PasswordVariable;
} // namespace ServerOption
