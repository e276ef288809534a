#include "smb/ComJobSmb.h"

#include "foundation/files/Files.h"
#include "foundation/files/Path.h"
#include "foundation/system/Machine.h"
#include "foundation/system/Network.h"
#include "foundation/system/ScopeExit.h"
#include "foundation/text/Text.h"
#include "smb/ComSMBSessionManager.h"

namespace
{
std::wstring UncPath(const std::wstring& server, const std::wstring& folder)
{
    return Concat(L"\\\\", server, L'\\', folder);
}

JobErrorCode ConnectionErrorCode(DWORD error)
{
    if (error == ERROR_ACCESS_DENIED)
        return JobErrorCode::AccessDenied;
    return error == ERROR_BAD_NET_NAME ? JobErrorCode::NameNotFound : JobErrorCode::Unreachable;
}
} // namespace

ComJobSmb::ComJobSmb(const JobContext& context)
    : ComJob(context, L"Job Smb"), userName_(description.getUser()), serverName_(description.getServer()),
      throttle_(makeThrottle())
{
    qualifyUserName(userName_);
    remotePath_ = UncPath(serverName_, description.getRemoteDir());
}

ComJobSmb::~ComJobSmb()
{
    log.info(L"Transport Smb destroying");
}

bool ComJobSmb::run()
{
    log.info(L"Transport Smb starting");
    monitor.setProtocol(L"SMB");
    bandwidthKbits = 0;
    if (!running())
        return false;

    const bool isLocal = description.getNumber(JobKey::Location) == static_cast<int64_t>(JobLocation::Local);
    if (!isLocal && !connect())
        return false;

    const ScopeExit release([this] { disconnect(); });
    return control.waitWhileSuspended() && dispatch();
}

bool ComJobSmb::listFiles(FileList& list)
{
    if (!running())
        return false;

    const bool connectsItself = !connected_;
    if (connectsItself && !connect())
        return fail(L"Transport SMB has no connection");

    const ScopeExit release([&] {
        if (connectsItself)
            disconnect();
    });
    if (description.jobType == JobType::Package)
        remotePath_ = JoinPath(remotePath_, description.getPackagePath());

    const bool listed = scanLocalDir(remotePath_, list);
    list.Sort();
    return listed;
}

bool ComJobSmb::dispatch()
{
    const bool isSingle = description.kind == JobKind::Single;
    switch (description.jobType)
    {
    case JobType::ConfigFile:
    case JobType::AdditionalFile:
        return downloadFile();
    case JobType::LogUpload:
    case JobType::InventoryUpload:
        return uploadFile();
    case JobType::Package:
        if (!syncPackage())
            return false;
        log.info(L"Transport Smb Sync succesful");
        return true;
    case JobType::FileExists:
        return isSingle ? checkFileExists(remoteFilePath()) : checkFileExistArray();
    case JobType::FileCheck:
        return copyCheckFile();
    case JobType::FilePermission:
        return isSingle ? checkPermission(Concat(remotePath_, L'\\', description.getRemoteFileName()))
                        : checkPermissionArray();
    case JobType::AdditionalFiles:
    case JobType::InventoryConfig:
        return downloadFolder();
    case JobType::ServerCheck:
        return checkToken();
    case JobType::OpenRemoteFile:
        return openRemoteFile();
    case JobType::ReadRemoteFile:
        return readRemoteFile();
    case JobType::WriteRemoteFile:
        return writeRemoteFile();
    case JobType::CloseRemoteFile:
        return closeRemoteFile();
    case JobType::BandwidthMeasurement:
        return measureBandwidth();
    case JobType::Send:
        break;
    }
    return false;
}

void ComJobSmb::qualifyUserName(std::wstring& name) const
{
    bool isDomain = false;
    GetJoinDomainName(&isDomain);
    const bool isLocalAccount =
        name.find(L'\\') == std::wstring::npos || (name.size() > 2 && name.starts_with(L".\\"));
    if (isDomain || !isLocalAccount)
        return;

    std::wstring qualified = Concat(GetLocalComputerName(), L'\\', FileNameOf(name));
    log.info(L"User ", name, L" has been changed to ", qualified);
    name = std::move(qualified);
}

std::wstring ComJobSmb::getRemoteDir() const
{
    const JobType type = description.jobType;
    const bool isRemoteFileJob = type >= JobType::OpenRemoteFile && type <= JobType::CloseRemoteFile;
    return UncPath(serverName_,
                   isRemoteFileJob ? getTokenDirName(true) : description.getConfiguredRemoteDir());
}

bool ComJobSmb::connect()
{
    if (connected_)
    {
        log.info(L"already connected");
        return true;
    }

    log.info(L"Transport Smb Remote connecting");
    sharePath_ = getRemoteDir();
    DWORD error = ERROR_SUCCESS;
    connected_ = connectShare(sharePath_, error);
    if (error == ERROR_SESSION_CREDENTIAL_CONFLICT)
        connected_ = connectByAddress(error);
    else
        lastError = GetErrorText(error);
    if (connected_)
        return true;

    monitor.errorCode = ConnectionErrorCode(error);
    failureClass = FailureClass::Connection;
    return false;
}

bool ComJobSmb::connectShare(const std::wstring& share, DWORD& error) const
{
    const auto cacheTime = static_cast<int32_t>(description.getNumber(JobKey::ConnectionCacheTime));
    return ComSMBSessionManager::getInstance().connect(share, userName_, description.getUserPassword(),
                                                       cacheTime, error);
}

/// Windows allows one account for each server name, but takes the server's address for another server.
bool ComJobSmb::connectByAddress(DWORD& error)
{
    constexpr size_t HostStart = 2;
    const std::wstring host = serverName_.substr(0, serverName_.find(L'\\'));
    const std::optional<std::wstring> address = ResolveHostToIp(host);
    if (!address)
        return fail(L"Could not resolve IP adresse for ", host);

    std::wstring share = sharePath_;
    share.replace(HostStart, host.size(), *address);
    if (!connectShare(share, error))
        return false;

    sharePath_ = std::move(share);
    serverName_.replace(0, host.size(), *address);
    remotePath_.replace(HostStart, host.size(), *address);
    return true;
}

void ComJobSmb::disconnect() noexcept
{
    if (!connected_)
    {
        log.info(L"already disconnected");
        return;
    }

    log.info(L"ComJobSmb::disconnect Connection to ", sharePath_, L" closing.");
    log.guard([this] { ComSMBSessionManager::getInstance().disconnect(sharePath_); });
    connected_ = false;
}

std::wstring ComJobSmb::remoteFilePath() const
{
    return JoinPath(remotePath_, description.getRemoteFileName());
}

ComJob::Presence ComJobSmb::lookUp(const std::wstring& path, FileFind& search)
{
    if (search.FindFirst(path))
        return Presence::Found;
    if (search.ReachedEnd())
        return Presence::Missing;

    // A share that has gone away can give the same answers as a subfolder that the depot lacks.
    const DWORD error = search.GetError();
    const bool isBadPath =
        error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME;
    if (isBadPath && DirectoryExists(getRemoteDir()))
        return Presence::Missing;

    fail(L"Could not look up ", path, L" ", GetErrorText(error));
    noteUnansweredQuestion();
    return Presence::Unknown;
}

ComJob::Presence ComJobSmb::findSource(const std::wstring& path, FileListEntry& entry)
{
    FileFind search;
    const Presence presence = lookUp(path, search);
    if (presence == Presence::Found)
        log.info(L"File found: ", path);
    else
        log.warning(L"File ", path, L" not found");

    entry.name = path;
    entry.size = search.GetSize();
    entry.lastWriteTime = search.GetLastWriteTime();
    return presence;
}

UniqueHandle ComJobSmb::openSource(const std::wstring& path, DWORD flags)
{
    UniqueHandle file = OpenFileHandle(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, flags);
    if (!file)
        fail(L"Could not open source file ", path, L" ", LastErrorText());
    return file;
}

Token ComJobSmb::makeToken(const std::wstring& tokenDir) const
{
    return {UncPath(serverName_, tokenDir), UncPath(description.getServer(), tokenDir)};
}
