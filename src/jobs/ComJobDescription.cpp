#include "jobs/ComJobDescription.h"

#include "foundation/Tracer.h"
#include "foundation/config/TransportConfig.h"
#include "foundation/crypt/ProtectedString.h"
#include "foundation/files/Path.h"
#include "foundation/text/Text.h"

namespace
{
constexpr Tracer Log{L"Job Description"};

const wchar_t* RemoteDirKey(ConfigFileType type)
{
    switch (type)
    {
    case ConfigFileType::UserDdc:
        return L"RemoteDirUserDDC";
    case ConfigFileType::ComputerDdc:
        return L"RemoteDirMachineDDC";
    case ConfigFileType::Dds:
    case ConfigFileType::Configuration:
        return L"RemoteDirDDS";
    case ConfigFileType::UserVariables:
        return L"RemoteDirUserValues";
    case ConfigFileType::ComputerVariables:
        return L"RemoteDirMachineValues";
    }
    return nullptr;
}

const wchar_t* RemoteDirKey(JobType type, ConfigFileType configFile)
{
    switch (type)
    {
    case JobType::ConfigFile:
        return RemoteDirKey(configFile);
    case JobType::LogUpload:
        return L"RemoteDirLog";
    case JobType::Package:
    case JobType::FileExists:
    case JobType::FileCheck:
    case JobType::FilePermission:
    case JobType::ServerCheck:
        return L"RemoteDirPackage";
    case JobType::AdditionalFile:
    case JobType::AdditionalFiles:
    case JobType::BandwidthMeasurement:
        return L"RemoteDirAdditionalFiles";
    case JobType::InventoryConfig:
        return L"RemoteDirInvConfig";
    case JobType::InventoryUpload:
        return L"RemoteDirInv";
    case JobType::OpenRemoteFile:
    case JobType::ReadRemoteFile:
    case JobType::WriteRemoteFile:
    case JobType::CloseRemoteFile:
        return JobKey::TokenDir;
    case JobType::Send:
        Log.error(L"COM_TASK_SEND not yet implemented");
        return nullptr;
    }
    Log.error(L"Error: unknown Job Task type ", type);
    return nullptr;
}

bool LiesInDomainFolder(ConfigFileType type, bool ddcMultipleFiles)
{
    if (type == ConfigFileType::UserDdc || type == ConfigFileType::ComputerDdc)
        return ddcMultipleFiles;
    return type == ConfigFileType::UserVariables || type == ConfigFileType::ComputerVariables;
}
} // namespace

ComJobDescription::ComJobDescription(JobType type, JobKind jobKind)
    : jobType(type), kind(jobKind), passwords_(DepotPasswords::Current()),
      ddcMultipleFiles_(TransportConfig::Instance().DDCMultipleFiles())
{
    resolveCredentials();
}

void ComJobDescription::resolveCredentials()
{
    // These are not expanded: a password may well hold a percent sign.
    const auto given = [this](const wchar_t* key, const std::wstring& current) {
        const std::wstring* value = findParameter(key);
        return value ? *value : current;
    };

    TransportConfig& config = TransportConfig::Instance();
    const ScopedCriticalSection lock(config.ServerDataLock());
    credentials_.server = given(JobKey::Servername, config.GetCurrentServername());
    credentials_.user = given(JobKey::Username, config.GetCurrentUsername());
    credentials_.password = given(JobKey::Password, config.GetCurrentPassword());
    DecodeProtectedString(credentials_.password);
    passwords_.add(credentials_.password);
}

void ComJobDescription::setParameter(const std::wstring& key, const std::wstring& text)
{
    jobParameters_[key] = text;
}

void ComJobDescription::setParameter(const std::wstring& key, int64_t number)
{
    setParameter(key, std::to_wstring(number));
}

void ComJobDescription::setProtocolParameters(const ProtoConfig& entry)
{
    protocolParameters_ = entry.GetParameters();
    if (const auto password = protocolParameters_.find(JobKey::Password);
        password != protocolParameters_.end())
        passwords_.add(password->second);
}

std::wstring ComJobDescription::getParameter(const std::wstring& key) const
{
    const std::wstring* found = findParameter(key);
    std::wstring value = found ? *found : std::wstring();
    // No password is read here, and a name or a folder from outside must not bring one into a request, a
    // trace line or a folder name.
    ExpandPercentVariables(value,
                           [this](const std::wstring& name) { return passwords_.holdsPassword(name); });
    return value;
}

int64_t ComJobDescription::getNumber(const std::wstring& key) const
{
    return ParseInteger(getParameter(key));
}

bool ComJobDescription::isParameterTrue(const std::wstring& key) const
{
    return getParameter(key) == L"true";
}

ConfigFileType ComJobDescription::getConfigFileType() const
{
    return static_cast<ConfigFileType>(getNumber(JobKey::ConfigFile));
}

std::wstring ComJobDescription::getLocalFilePath() const
{
    return JoinPath(getLocalDir(), getLocalFileName());
}

std::wstring ComJobDescription::getLocalRoot() const
{
    const std::wstring packagePath = getPackagePath();
    return packagePath.empty() ? getLocalDir() : JoinPath(getLocalDir(), packagePath);
}

std::wstring ComJobDescription::getConfiguredRemoteDir() const
{
    const wchar_t* key = RemoteDirKey(jobType, getConfigFileType());
    return key ? getParameter(key) : std::wstring();
}

std::optional<std::wstring> ComJobDescription::getRemoteSubfolder() const
{
    if (jobType == JobType::FileCheck)
        return getParameter(JobKey::SearchDir);
    if (jobType == JobType::ConfigFile && LiesInDomainFolder(getConfigFileType(), ddcMultipleFiles_))
        return getDomainname();
    return std::nullopt;
}

std::wstring ComJobDescription::getRemoteDir() const
{
    const std::optional<std::wstring> subfolder = getRemoteSubfolder();
    return subfolder ? JoinPath(getConfiguredRemoteDir(), *subfolder) : getConfiguredRemoteDir();
}

bool ComJobDescription::setData(const std::wstring& text)
{
    const std::optional<std::string> narrow = WideToAnsi(text);
    if (narrow)
        data = *narrow;
    return narrow.has_value();
}

std::wstring ComJobDescription::getData() const
{
    return AnsiToWideAlloc(data).value_or(L"");
}

const std::wstring* ComJobDescription::findParameter(const std::wstring& key) const
{
    for (const ProtoConfig::Parameters* parameters : {&jobParameters_, &protocolParameters_})
    {
        if (const auto found = parameters->find(key); found != parameters->end())
            return &found->second;
    }
    return nullptr;
}

bool HasDomainFolder(ConfigFileType type)
{
    return LiesInDomainFolder(type, TransportConfig::Instance().DDCMultipleFiles());
}

std::wstring getTokenDirName(bool share)
{
    return share ? L"Ostrale$\\Tokens" : L"Tokens";
}
