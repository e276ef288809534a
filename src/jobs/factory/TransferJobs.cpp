#include "jobs/factory/Creators.h"

#include "foundation/config/TransportConfig.h"
#include "foundation/files/Files.h"
#include "foundation/files/Path.h"
#include "foundation/text/Text.h"

namespace
{
struct LocalFile
{
    std::wstring folder;
    std::wstring name;
};

std::optional<LocalFile> PlaceOf(ConfigFileType type, const std::wstring& name)
{
    const TransportConfig& config = TransportConfig::Instance();
    const std::wstring ddcName = config.DDCMultipleFiles() ? name + L".ddc" : config.GetDDCFileName();
    switch (type)
    {
    case ConfigFileType::UserDdc:
        return LocalFile{config.GetLocalDirUserDDC(), ddcName};
    case ConfigFileType::ComputerDdc:
        return LocalFile{config.GetLocalDirMachineDDC(), ddcName};
    case ConfigFileType::Dds:
        return LocalFile{config.GetLocalDirDDS(), config.GetDDSFileName()};
    case ConfigFileType::UserVariables:
        return LocalFile{config.GetLocalDirUserValues(), name + L".ini"};
    case ConfigFileType::ComputerVariables:
        return LocalFile{config.GetLocalDirMachineValues(), name + L".ini"};
    case ConfigFileType::Configuration:
        return LocalFile{config.GetConfigFileDir(), config.GetConfigFileName()};
    }
    return std::nullopt;
}

void SetFileName(ComJobDescription& description, const wchar_t* fileName)
{
    if (!fileName)
        return;

    description.setParameter(JobKey::RemoteFileName, fileName);
    description.setParameter(JobKey::LocalFileName, fileName);
}

void SetServerAndAccount(ComJobDescription& description, const PackageJobRequest& request)
{
    if (!OrEmpty(request.username).empty())
    {
        description.setParameter(JobKey::Username, request.username);
        if (request.password)
            description.setParameter(JobKey::Password, request.password);
    }
    if (!OrEmpty(request.servername).empty())
        description.setParameter(JobKey::Servername, request.servername);
    description.resolveCredentials();
}
} // namespace

JobPtr ComJobFactory::createPackageJob(const PackageJobRequest& request)
{
    Log.info(L"Job Package create");
    if (!request.packageName || !request.packagePath || !request.packageVersion || !request.packageRevision)
        return refuse(L" could not create Job Package: name, path, version and revision are required");

    const std::wstring cache = TransportConfig::Instance().GetLocalDirPackage();
    const std::wstring path = CutFolderPrefix(request.packagePath, cache).value_or(request.packagePath);

    ComJobDescription description(JobType::Package, JobKind::List);
    description.setParameter(JobKey::LocalDir, cache);
    description.setParameter(JobKey::PackageName, request.packageName);
    description.setParameter(JobKey::PackagePath, TrimRight(path, L"\\"));
    description.setParameter(JobKey::PackageVersion, request.packageVersion);
    description.setParameter(JobKey::PackageRevision, request.packageRevision);
    if (request.expirationTime != 0)
        description.setParameter(JobKey::ExpirationTime, request.expirationTime);
    SetFileName(description, request.singleFile);
    SetServerAndAccount(description, request);

    // The download would delete every other package as a file that the depot lacks.
    if (NamesFolderItself(description.getPackagePath()))
        return refuse(L" could not create Job Package: the path names the cache itself: ",
                      request.packagePath);
    return makeJob(request.jobId, std::move(description), request.priority);
}

JobPtr ComJobFactory::createConfigJob(const GUID& id, ConfigFileType type, const std::wstring& name,
                                      const std::wstring& domain)
{
    Log.info(L"Job Config create");
    const std::optional<LocalFile> file = PlaceOf(type, name);
    if (!file)
        return refuse(L" Error: unknown Job Config type ", type);

    const bool inDomainFolder = HasDomainFolder(type) && !domain.empty();
    ComJobDescription description = describeFile(
        JobType::ConfigFile, inDomainFolder ? JoinPath(file->folder, domain) : file->folder, file->name);
    description.setParameter(JobKey::Clientname, name);
    description.setParameter(JobKey::Domainname, domain);
    description.setParameter(JobKey::ConfigFile, static_cast<int64_t>(type));
    if (type == ConfigFileType::Configuration)
        description.setParameter(JobKey::RemoteFileName, name + L".xml");
    else if (type != ConfigFileType::Dds)
        description.setParameter(JobKey::DeleteIfNotExist, L"true");
    return makeJob(id, std::move(description));
}

JobPtr ComJobFactory::createGetAddFileJob(const GUID& id, const wchar_t* fileName)
{
    if (OrEmpty(fileName).empty())
        return refuse(L" could not create Job GetAddFile: no filename");

    Log.info(L"Job GetAddFile created for ", fileName);
    const std::wstring folder = TransportConfig::Instance().GetLocalDirAdditionalFiles();
    return makeJob(id, describeFile(JobType::AdditionalFile, folder, fileName));
}

JobPtr ComJobFactory::createGetAddFilesJob(const GUID& id, const wchar_t* fileName)
{
    Log.info(L"Job GetAddFiles create");
    ComJobDescription description(JobType::AdditionalFiles, JobKind::List);
    description.setParameter(JobKey::LocalDir, TransportConfig::Instance().GetLocalDirAdditionalFiles());
    SetFileName(description, fileName);
    return makeJob(id, std::move(description));
}

JobPtr ComJobFactory::createGetInvConfigJob(const GUID& id)
{
    Log.info(L"Job GetInvConfig create");
    ComJobDescription description(JobType::InventoryConfig, JobKind::List);
    description.setParameter(JobKey::LocalDir, TransportConfig::Instance().GetLocalDirInvConfig());
    return makeJob(id, std::move(description));
}

JobPtr ComJobFactory::createLogJob(const GUID& id, const wchar_t* localDir, const wchar_t* fileName)
{
    Log.info(L"Job Log create");
    if (!fileName)
        return refuse(L" could not create Log Job: empty log filename");

    const std::wstring folder = localDir ? localDir : TransportConfig::Instance().GetLocalDirLog();
    return makeJob(id, describeFile(JobType::LogUpload, folder, fileName));
}

JobPtr ComJobFactory::createInvFileJob(const GUID& id, const std::wstring& fileName)
{
    Log.info(L"Job InvFile create");
    return makeJob(
        id, describeFile(JobType::InventoryUpload, TransportConfig::Instance().GetLocalDirInv(), fileName));
}

JobPtr ComJobFactory::createMessageJob(const GUID& id, const wchar_t* message)
{
    if (!message)
        return refuse(L" could not create Message Job: Message parameter empty");

    Log.info(L"Job Message create");
    ComJobDescription description =
        describeFile(JobType::LogUpload, GetTransportTempDir(), Concat(id, L".msg"));
    description.message = message;
    return makeJob(id, std::move(description));
}
