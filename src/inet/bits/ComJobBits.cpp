#include "inet/bits/ComJobBits.h"

#include "foundation/files/Files.h"
#include "foundation/files/Path.h"
#include "foundation/system/Network.h"
#include "foundation/text/Text.h"
#include "inet/UrlPath.h"

#include <algorithm>

namespace
{
constexpr uint32_t HttpPort = 80;
constexpr uint32_t HttpsPort = 443;

std::wstring BaseUrlOf(const ComJobDescription& description, bool secure)
{
    std::wstring url = Concat(secure ? L"https://" : L"http://", description.getServer());
    if (const std::wstring port = description.getParameter(L"Port"); !port.empty())
        url += L':' + port;

    const auto append = [&url](const std::wstring& folder) {
        url = EnsureDelimiter(EnsureDelimiter(url, L'/') + folder, L'/');
    };
    append(WithSlashes(description.getConfiguredRemoteDir()));
    if (const std::optional<std::wstring> subfolder = description.getRemoteSubfolder())
        append(PercentEncodePath(*subfolder));
    if (description.jobType == JobType::Package)
        append(PercentEncodePath(description.getPackagePath()));
    return url;
}
} // namespace

ComJobBits::ComJobBits(const JobContext& context)
    : ComJob(context, L"Job Bits"), secure_(description.isParameterTrue(L"Secure")),
      retryPeriod_(static_cast<int32_t>(description.getNumber(L"RetryPeriod"))),
      baseUrl_(BaseUrlOf(description, secure_)),
      localDir_(EnsureDelimiter(WithBackslashes(description.getLocalRoot()), L'\\')),
      remoteFileUrl_(baseUrl_ + PercentEncodePath(description.getRemoteFileName())),
      localFilePath_(localDir_ + description.getLocalFileName())
{
}

ComJobBits::~ComJobBits()
{
    log.info(L"Destroying job Bits");
}

bool ComJobBits::run()
{
    log.info(L"Starting job Bits");
    monitor.setProtocol(ProtocolName(Protocol::Bits));
    if (!running() || !checkServerPort() || !dispatch())
        return false;

    log.info(L"Job Bits transfers successfully");
    return true;
}

bool ComJobBits::checkServerPort()
{
    auto port = static_cast<uint32_t>(description.getNumber(L"Port"));
    if (port == 0)
        port = secure_ ? HttpsPort : HttpPort;
    if (CanConnectTcp(description.getServer(), static_cast<uint16_t>(port)))
        return true;

    monitor.errorCode = JobErrorCode::Unreachable;
    return failLine(L"Server ", description.getServer(), L", port ", port, L" not available");
}

bool ComJobBits::dispatch()
{
    const bool single = description.kind == JobKind::Single;
    switch (description.jobType)
    {
    case JobType::ConfigFile:
    case JobType::FileCheck:
    case JobType::AdditionalFile:
        return single ? transferFile(Direction::Download) : checkFileExistArray();
    case JobType::FileExists:
        return single ? checkFileExists() : checkFileExistArray();
    case JobType::LogUpload:
    case JobType::Send:
    case JobType::InventoryUpload:
        return transferFile(Direction::Upload);
    case JobType::Package:
        return single ? transferFile(Direction::Download) : downloadDirectory();
    case JobType::AdditionalFiles:
    case JobType::InventoryConfig:
        return downloadDirectory();
    default:
        return false;
    }
}

bool ComJobBits::downloadDirectory()
{
    FileList list = description.fileList;
    const bool downloaded = downloadFileList(list);
    return deleteLocalFilesNotOnServer(list) && downloaded;
}

bool ComJobBits::downloadFileList(const FileList& list)
{
    if (!reserveDiskSpace(list))
        return false;
    if (list.empty())
        return failLine(L"Filelist is empty, nothing to be done");

    expectedBytes_ = static_cast<uint64_t>(std::max<int64_t>(list.BytesMissing(localDir_), 0));
    const std::optional<FileList> changed = buildTransferList(list);
    if (!changed)
        return false;
    if (changed->empty())
    {
        log.info(L"File list only dirs");
        return true;
    }

    // The service puts the files in place, also for a later process that finds the job transferred.
    if (!aboutToChangeLocalFiles())
        return false;

    BitsJobManager manager;
    return connect(manager) && transfer(manager, Direction::Download,
                                        [&] { return addFilesToJob(*changed); }) == Outcome::Transferred;
}

/// Creates the folders of the list, and answers the files that have to be fetched.
std::optional<FileList> ComJobBits::buildTransferList(const FileList& list)
{
    FileList changed;
    for (const FileListEntry& entry : list)
    {
        if (!control.waitWhileSuspended())
            return std::nullopt;

        const std::wstring path = localPathOf(entry);
        const bool hasFolder = entry.isDirectory ? CreateDirectoryPath(path, PathNames::Directory) ||
                                                       failLine(L"Directory ", path, L" does not exist")
                                                 : CreateDirectoryPath(path, PathNames::File) ||
                                                       failLine(L"File ", path, L" is not valid");
        if (!hasFolder)
            return std::nullopt;
        if (entry.isDirectory)
            continue;

        if (entry.IsUnchanged(path))
            log.info(L"Files ", entry.name, L" and ", path, L" are identical");
        else
            changed.push_back(entry);
    }
    return changed;
}

HRESULT ComJobBits::addFilesToJob(const FileList& list)
{
    std::vector<std::pair<std::wstring, std::wstring>> names;
    for (const FileListEntry& entry : list)
        names.emplace_back(baseUrl_ + PercentEncodePath(entry.name), localPathOf(entry));

    std::vector<BG_FILE_INFO> files;
    files.reserve(names.size());
    for (auto& [remote, local] : names)
        files.push_back({remote.data(), local.data()});
    return bitsJob_->AddFileSet(static_cast<ULONG>(files.size()), files.data());
}

/// The service cannot ask for a file without fetching it.
bool ComJobBits::checkFileExists()
{
    if (!transferFile(Direction::Download))
    {
        if (!serverLacksFile())
            noteUnansweredQuestion();
        return false;
    }

    RemoveFile(localFilePath_);
    return true;
}

bool ComJobBits::checkFileExistArray()
{
    BitsJobManager manager;
    if (!connect(manager))
        return false;
    if (!description.attachment.existList)
        return failLine(L"FileExistStruct is empty");

    return lookUpEachFile([&](const std::wstring& name) {
        remoteFileUrl_ = baseUrl_ + PercentEncodePath(name);
        localFilePath_ = localDir_ + name;
        if (!createLocalFolder())
            return Presence::Unknown;

        const Outcome outcome = transfer(manager, Direction::Download, [this] { return addFileToJob(); });
        if (outcome == Outcome::Transferred)
        {
            RemoveFile(localFilePath_);
            return Presence::Found;
        }

        if (outcome == Outcome::Failed && serverLacksFile())
            return Presence::Missing;
        noteUnansweredQuestion();
        return Presence::Unknown;
    });
}

/// Only the server's word that it has no such file says so. Any other failure leaves the question open.
bool ComJobBits::serverLacksFile() const
{
    return jobError_ == static_cast<HRESULT>(BG_E_HTTP_ERROR_404);
}

bool ComJobBits::transferFile(Direction direction)
{
    BitsJobManager manager;
    if (!createLocalFolder() || !connect(manager) ||
        transfer(manager, direction, [this] { return addFileToJob(); }) != Outcome::Transferred)
        return false;

    if (direction == Direction::Download)
        monitor.setResultPath(localFilePath_);
    return true;
}

bool ComJobBits::createLocalFolder()
{
    return CreateDirectoryPath(localFilePath_, PathNames::File) ||
           failLine(L"Wrong local file name ", localFilePath_);
}

HRESULT ComJobBits::addFileToJob()
{
    return bitsJob_->AddFile(remoteFileUrl_.c_str(), localFilePath_.c_str());
}

std::wstring ComJobBits::localPathOf(const FileListEntry& entry) const
{
    return localDir_ + WithBackslashes(entry.name);
}
