#include "DorvaneServer.h"

#include "foundation/CheckLog.h"
#include "servers/assigned/IniVariable.h"

#include <algorithm>

DorvaneServer::DorvaneServer(hlvn_file::ini_file& file, std::string section)
{
    initialized_ = ReadAssignedDorvaneServer(file, std::move(section));
}

DorvaneServer::DorvaneServer(const DorvaneServer& other)
    : credentials_(other.credentials_), servername_(other.servername_), role_(other.role_)
{
}

DorvaneServer& DorvaneServer::operator=(const DorvaneServer& other)
{
    if (this == &other)
        return *this;

    credentials_ = other.credentials_;
    servername_ = other.servername_;
    role_ = other.role_;
    return *this;
}

DorvaneServer::~DorvaneServer() = default;

bool DorvaneServer::operator==(const DorvaneServer& other) const
{
    return role_ == other.role_ && credentials_.size() == other.credentials_.size() &&
           std::ranges::all_of(credentials_, [&](const Credential& credential) {
               return std::ranges::count(other.credentials_, credential) > 0;
           });
}

bool DorvaneServer::ReadAssignedDorvaneServer(hlvn_file::ini_file& file, std::string section)
{
    Clear();
    const std::wstring sectionName = Widened(section);
    const std::wstring path = Widened(file.get_file_name());
    if (!file.has_section(section))
        return CheckLog.fail(L"Section ", sectionName, L" not found in \"", path, L'"');

    servername_ = ReadIniVariable(file, section, "Server").value_or(L"");
    if (servername_.empty())
        return false;
    role_ = Widened(file.get_value(section, "Role"));

    try
    {
        if (const Credential credential(file, std::move(section)); credential.Initialized())
            credentials_.push_back(credential);
        return !credentials_.empty();
    }
    catch (...)
    {
        return CheckLog.fail(L"Exception generating object of class DorvaneServer for section '", sectionName,
                             L"' in file \"", path, L"\"!");
    }
}

int DorvaneServer::AddCredential(const DorvaneServer& other)
{
    // The other server may be this one.
    const std::vector<Credential> added = other.credentials_;
    for (const Credential& credential : added)
        credentials_.insert(std::upper_bound(credentials_.begin(), credentials_.end(), credential),
                            credential);
    return static_cast<int>(added.size());
}

bool DorvaneServer::GetCredential(int index, Credential& credential) const
{
    if (index < 0 || index >= GetNumberCredentials())
        return false;

    credential = credentials_[static_cast<size_t>(index)];
    return true;
}

int DorvaneServer::GetNumberCredentials() const
{
    return static_cast<int>(credentials_.size());
}

std::wstring DorvaneServer::Servername() const
{
    return servername_;
}

std::wstring DorvaneServer::Role() const
{
    return role_;
}

bool DorvaneServer::Initialized() const
{
    return initialized_;
}

bool DorvaneServer::CheckServerAvailabity(ServerTestCallback test, ServerFoundCallback found) const
{
    for (const Credential& credential : credentials_)
    {
        const DorAgentComError result = test(servername_, credential.UserName(), credential.Password(), true);
        if (result == DorAgentComError::NameNotFound || result == DorAgentComError::NoToken)
            return false;
        if (result == DorAgentComError::Available)
        {
            found(servername_, credential.UserName(), credential.Password());
            return true;
        }
    }
    return false;
}

void DorvaneServer::TraceData() const
{
    for (const Credential& credential : credentials_)
        CheckLog.info(L"Server: ", servername_, L" with ", credential.DataAsMessageString());
}

void DorvaneServer::Clear()
{
    initialized_ = false;
    credentials_.clear();
    servername_.clear();
    role_.clear();
}
