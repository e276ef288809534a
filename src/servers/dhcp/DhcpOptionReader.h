#pragma once

#include "DHCPOptionsConfig.h"

#include <map>
#include <string>

/// The text of each option that has come, by its id.
using ReceivedOptions = std::map<int32_t, std::wstring>;

/// Asks the DHCP client service, one adapter after the other, until an adapter has any of the options. It
/// blocks for as long as the service takes. A value that is too long is traced and left out.
ReceivedOptions RequestDhcpOptions(const DHCPOptionsConfig& requested);
