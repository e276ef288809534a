#pragma once

#include "support/Folder.h"

#include <map>
#include <string>
#include <vector>

using Parameters = std::map<std::wstring, std::wstring>;

struct ProtocolEntry
{
    std::wstring type;
    Parameters parameters;
};

/// An entry whose remote folders are `prefix` followed by: packages, dds, userddc, machineddc, uservalues,
/// machinevalues, logs, additional, inventory and invconfig. The agent's local folders have the same names.
ProtocolEntry EntryFor(const std::wstring& type, const std::wstring& prefix, Parameters further = {});

/// The SMB entry of a depot in the scratch folder.
ProtocolEntry ShareEntryFor(const Folder& depot);

/// A transport configuration file.
struct Configuration
{
    /// The server is 127.0.0.1, with the test servers' account. The files are "site.dds" and "site.ddc".
    explicit Configuration(const Folder& local);

    std::string toXml() const;

    std::wstring section = L"Transport";
    Parameters settings; ///< Children of the section, such as MaxRunningJobs.
    Parameters common;
    std::vector<ProtocolEntry> protocols;
    std::string furtherXml; ///< Goes into the section as it is.
};
