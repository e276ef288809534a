#pragma once

#include "support/Folder.h"
#include "support/ImportReplacement.h"

#include <lm.h>

#include <string>
#include <vector>

/// The content of a server section.
inline std::string Assignment(const std::string& server, const std::string& user = "user",
                              const std::string& source = "A", const std::string& role = "Depot",
                              const std::string& password = "hush")
{
    return "Server=" + server + "\nRole=" + role + "\nSource=" + source + "\nUser=" + user +
           "\nPassword=" + password;
}

/// A machine-values file with these server sections. An empty one is left out, but counted.
inline std::string Assignments(const std::vector<std::string>& sections, const std::string& size = "")
{
    const std::string name = "[HLVN_INTERNAL_ASSIGNED_DEPOT_SERVERS";
    std::string text = name + "]\nsize=" + (size.empty() ? std::to_string(sections.size()) : size) + "\n";
    for (size_t index = 0; index < sections.size(); ++index)
    {
        if (!sections[index].empty())
            text += name + "." + std::to_string(index + 1) + "]\n" + sections[index] + "\n";
    }
    return text;
}

/// Makes the code under test run on the computer PC7 in a domain of the test's choice.
class Computer
{
public:
    std::wstring domain = L"SITE";

private:
    ImportReplacement name_ = REPLACE_IMPORT(
        GetComputerNameW, [](auto, wchar_t* name, DWORD*) { return wcscpy(name, L"PC7") != nullptr; });
    ImportReplacement join_ = REPLACE_IMPORT(
        NetGetJoinInformation, [this](auto, auto, wchar_t** name, NETSETUP_JOIN_STATUS* status) {
            *name = domain.data();
            *status = NetSetupDomainName;
            return NERR_Success;
        });
    ImportReplacement free_ = REPLACE_IMPORT(NetApiBufferFree, [](auto...) { return NERR_Success; });
};
