#pragma once

#include "DorAgentComDll.h"

#include <list>
#include <string>

/// The configured DHCP options, and the machine variables that are made of them. The registry keeps a record
/// of these variables, so that a later run can unset them. A host can call the members marked DOR_API.
class CDhcp
{
public:
    using Names = std::list<std::wstring>;

    CDhcp() = delete;

    /// Replaces the recorded names.
    DOR_API static bool WriteOptionsToRegistry(const Names& names);
    /// Appends the recorded names to `names`. False when there is no record that can be read.
    DOR_API static bool ReadOptionsFromRegistry(Names& names);
    /// Deletes the record's key with all its values, the class id included. True also when there was none.
    DOR_API static bool DeleteOptionsInRegistry();

    /// Replaces the cached options. One that the network does not deliver is cached with an empty value.
    static void ReadOptionsFromNetwork();
    /// The letter case of `name` does not count. `value` stays as it is when the option is not cached.
    static bool GetOptionValue(const std::wstring& name, std::wstring& value);
    static void RemoveOption(const std::wstring& name);

    /// Makes machine variables of the cached options, and unsets those that an earlier run made of others.
    static void SetDhcpVariables();
    /// True when the key holds recorded names or a template. The class id alone is no record.
    static bool OptionsKeyExists();
    /// Unsets the recorded variables and removes the record. False when there was none.
    static bool UnsetAllDhcpVariables();
};
