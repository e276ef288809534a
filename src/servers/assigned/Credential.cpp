#include "DorvaneServer.h"

#include "foundation/text/Concat.h"
#include "servers/assigned/IniVariable.h"

DorvaneServer::Credential::Credential() = default;
DorvaneServer::Credential::~Credential() = default;

DorvaneServer::Credential::Credential(hlvn_file::ini_file& file, std::string section)
{
    initialized_ = ReadData(file, std::move(section));
}

DorvaneServer::Credential::Credential(const Credential& other)
    : source_(other.source_), user_(other.user_), password_(other.password_)
{
}

DorvaneServer::Credential& DorvaneServer::Credential::operator=(const Credential& other)
{
    if (this == &other)
        return *this;

    source_ = other.source_;
    user_ = other.user_;
    password_ = other.password_;
    return *this;
}

bool DorvaneServer::Credential::operator==(const Credential& other) const
{
    return source_ == other.source_ && user_ == other.user_ && password_ == other.password_;
}

bool DorvaneServer::Credential::operator!=(const Credential& other) const
{
    return !(*this == other);
}

bool DorvaneServer::Credential::operator<(const Credential& other) const
{
    return source_ < other.source_;
}

// The section is taken by value because the signature is part of the exported class.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
bool DorvaneServer::Credential::ReadData(hlvn_file::ini_file& file, std::string section)
{
    Clear();
    return ReadSource(file, section) && ReadUser(file, section) && ReadPassword(file, section);
}

std::wstring DorvaneServer::Credential::Source() const
{
    return source_;
}

std::wstring DorvaneServer::Credential::UserName() const
{
    return user_;
}

std::wstring DorvaneServer::Credential::Password() const
{
    return password_;
}

bool DorvaneServer::Credential::Initialized() const
{
    return initialized_;
}

bool DorvaneServer::Credential::IsPasswordSet() const
{
    return !password_.empty();
}

std::wstring DorvaneServer::Credential::DataAsMessageString() const
{
    return Concat(L"user: ", user_, L", password: ", IsPasswordSet() ? L"is set" : L" is not set");
}

bool DorvaneServer::Credential::ReadSource(const hlvn_file::ini_file& file, const std::string& section)
{
    source_ = ReadIniVariable(file, section, "Source").value_or(L"");
    return !source_.empty();
}

bool DorvaneServer::Credential::ReadUser(const hlvn_file::ini_file& file, const std::string& section)
{
    user_ = ReadIniVariable(file, section, "User").value_or(L"");
    return !user_.empty();
}

bool DorvaneServer::Credential::ReadPassword(const hlvn_file::ini_file& file, const std::string& section)
{
    const std::optional<std::wstring> password = ReadIniVariable(file, section, "Password");
    password_ = password.value_or(L"");
    return password.has_value();
}

void DorvaneServer::Credential::Clear()
{
    initialized_ = false;
    source_.clear();
    user_.clear();
    password_.clear();
}
