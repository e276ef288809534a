#pragma once

// The registry's record of the variables that were made of DHCP options. CDhcp offers its list of names.

inline constexpr auto DhcpKeyPath = L"Software\\halvoran\\DHCPOptions";
/// The administrator's setting. It shares the key with the record.
inline constexpr auto DhcpClassIdValue = L"ClassID";

/// Removes the record, and its key too unless that holds a class id.
void ClearDhcpRecord();

/// Notes the configuration's agent template, and the time, as the origin of the recorded names.
void WriteTemplateToRegistry();
/// True also when the recorded template cannot be read, or the current one lacks its name or version.
bool IsTemplateChanged();
