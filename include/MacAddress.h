#pragma once

#include "DorAgentComDll.h"

#include <string>

/// The physical address of the first network adapter, as lower-case hexadecimal digits. Empty without one.
DOR_API std::string GetNICAddress();

/// The address by which the depot knows this machine: the registry value "DorMAC", else GetNICAddress().
DOR_API std::string GetMACAddress();
