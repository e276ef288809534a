#pragma once

#include "ProtoConfig.h"
#include "foundation/config/DepotPasswords.h"
#include "jobs/JobTypes.h"
#include "jobs/cache/CacheItem.h"
#include "jobs/remote/TokenFile.h"
#include "jobs/transport/FileList.h"

#include <memory>
#include <optional>
#include <string>

/// The keys of the job parameters.
namespace JobKey
{
inline constexpr auto LocalDir = L"LocalDir";
inline constexpr auto LocalFileName = L"LocalFileName";
inline constexpr auto RemoteFileName = L"RemoteFileName";
inline constexpr auto SearchDir = L"SearchDir";
inline constexpr auto PackageName = L"PackageName";
inline constexpr auto PackagePath = L"PackagePath";
inline constexpr auto PackageVersion = L"PackageVersion";
inline constexpr auto PackageRevision = L"PackageRevision";
inline constexpr auto ExpirationTime = L"ExpirationTime";
inline constexpr auto Servername = L"Servername";
inline constexpr auto Username = L"Username";
inline constexpr auto Password = L"Password";
inline constexpr auto Clientname = L"Clientname";
inline constexpr auto Domainname = L"Domainname";
inline constexpr auto ConfigFile = L"CONFIG_FILE";
inline constexpr auto DeleteIfNotExist = L"DeleteIfNotExist";
inline constexpr auto FileAccess = L"FileAccess";
inline constexpr auto FileShare = L"FileShare";
inline constexpr auto FileMode = L"FileMode";
inline constexpr auto ConnectionCacheTime = L"ConnectionCacheTime";
inline constexpr auto TokenDir = L"TokenDir";
inline constexpr auto PermUsername = L"PermUsername";
inline constexpr auto PermDomainname = L"PermDomainname";
inline constexpr auto PermSessionID = L"PermSessionID";
inline constexpr auto Location = L"Location";
inline constexpr auto Throttling = L"ThrottlingS";
inline constexpr auto AssumedSpeed = L"ASSUMED_SPEED";
} // namespace JobKey

struct ServerCredentials
{
    std::wstring server;
    std::wstring user;
    std::wstring password; ///< Plain text: never trace it.

    bool operator==(const ServerCredentials&) const = default;
};

/// The record that a job works on, if any. The host's records stay valid because their caller waits.
struct JobAttachment
{
    FileExistStruct* existList = nullptr;
    GetFilesPermStruct* permissionList = nullptr;
    std::shared_ptr<TokenFile> remoteFile;

    bool operator==(const JobAttachment&) const = default;
};

/// What one job is to do. It has no lock: the factory fills it, and from then on only the job's worker
/// changes it, under the job's lock, but for the few fields that a transport writes without it (JobContext
/// names them). It reads the configuration only when it is made and in resolveCredentials(), so that it may
/// be read under the job manager's lock and a job's.
class ComJobDescription
{
public:
    /// Takes the server and account that are current now, and what else it needs of the configuration.
    ComJobDescription(JobType type, JobKind jobKind);

    /// Takes server, user and password each from the parameters, else from the current server.
    void resolveCredentials();
    const ServerCredentials& getCredentials() const { return credentials_; }
    const std::wstring& getServer() const { return credentials_.server; }
    const std::wstring& getUser() const { return credentials_.user; }
    const std::wstring& getUserPassword() const { return credentials_.password; }

    void setParameter(const std::wstring& key, const std::wstring& text);
    void setParameter(const std::wstring& key, int64_t number);
    void setProtocolParameters(const ProtoConfig& entry);

    /// The job's parameter, else the protocol entry's, with %NAME% references expanded, except those to a
    /// variable that holds the depot password: one that the configuration names for it when the description
    /// was made, or whose value is a password that was configured or published then, or that the job or its
    /// entry names. Empty when missing.
    std::wstring getParameter(const std::wstring& key) const;
    /// 0 when the parameter is missing or no number.
    int64_t getNumber(const std::wstring& key) const;
    /// Only the exact text "true" switches a parameter on.
    bool isParameterTrue(const std::wstring& key) const;

    std::wstring getLocalDir() const { return getParameter(JobKey::LocalDir); }
    std::wstring getLocalFileName() const { return getParameter(JobKey::LocalFileName); }
    std::wstring getRemoteFileName() const { return getParameter(JobKey::RemoteFileName); }
    std::wstring getDomainname() const { return getParameter(JobKey::Domainname); }
    std::wstring getPackageName() const { return getParameter(JobKey::PackageName); }
    std::wstring getPackageVersion() const { return getParameter(JobKey::PackageVersion); }
    std::wstring getPackageRevision() const { return getParameter(JobKey::PackageRevision); }
    std::wstring getPackagePath() const { return getParameter(JobKey::PackagePath); }
    ConfigFileType getConfigFileType() const;

    /// LocalDir joined with LocalFileName.
    std::wstring getLocalFilePath() const;
    /// The folder that a list job fills: LocalDir, joined with PackagePath when there is one.
    std::wstring getLocalRoot() const;

    /// The depot folder that the protocol entry names for this job, as it is configured.
    std::wstring getConfiguredRemoteDir() const;
    /// The subfolder of it that the request names: a domain or a search folder. None for most jobs.
    std::optional<std::wstring> getRemoteSubfolder() const;
    /// Both joined.
    std::wstring getRemoteDir() const;

    /// False, with `data` unchanged, when the text cannot be made narrow.
    [[nodiscard]] bool setData(const std::wstring& text);
    std::wstring getData() const;

    const JobType jobType;
    const JobKind kind;
    /// A server check also takes a depot token and gives it back.
    bool useToken = false;
    /// The entries that another protocol listed, for a transport that cannot list.
    FileList fileList;
    JobAttachment attachment;
    /// The text that is read from or written to a remote file.
    std::string data;
    /// A package's items in the cache as its download found them before it looked at its first local file,
    /// and those that its withdrawal found later. The job manager checks them as it catalogues the package.
    std::vector<CacheItem> packageItemsFound;
    /// The text of a message job. The worker puts it into the job's local file, to go up like a log.
    std::optional<std::wstring> message;

private:
    const std::wstring* findParameter(const std::wstring& key) const;

    ServerCredentials credentials_;
    DepotPasswords passwords_;
    /// Whether the DDC files lie in a folder for each domain.
    bool ddcMultipleFiles_;
    ProtoConfig::Parameters jobParameters_;
    ProtoConfig::Parameters protocolParameters_;
};

/// The depot folder of the remote files: with its share for SMB, without for the web service.
std::wstring getTokenDirName(bool share);

/// Whether files of this type lie in a folder for each domain, on the depot and here.
bool HasDomainFolder(ConfigFileType type);
