// The jobs that fetch files.

#include "inet/ws/ComJobWSHttp.h"

#include "foundation/files/Files.h"
#include "foundation/files/Path.h"
#include "foundation/text/Text.h"
#include "inet/ws/requests/WSGetFileListJob.h"
#include "inet/ws/requests/WSResultFileJobs.h"
#include "jobs/transport/LocalFiles.h"

bool ComJobWSHttp::getPackage()
{
    monitor.setDepotServer(description.getServer());
    if (description.kind == JobKind::List)
        return downloadFileList();
    return description.kind == JobKind::Single && getFile(WsArea::Packages, description.getRemoteFileName());
}

bool ComJobWSHttp::getAdditionalFiles()
{
    if (description.kind == JobKind::List)
        return downloadFileList();
    if (description.kind == JobKind::Single)
        return getFile(WsArea::AdditionalFiles, description.getRemoteFileName());
    return fail(L"Unknown GetAdditionalFiles operation ", description.kind);
}

bool ComJobWSHttp::getAdditionalFile()
{
    monitor.filesTotal = 1;
    monitor.filesDone = 0;

    const std::wstring localPath = description.getLocalFilePath();
    TransferThrottle throttle = makeThrottle();
    if (!executeRequest(
            WsCommandCode::AdditionalFile,
            WSGetAdditionalFileJob(remoteFilePath(), localPath, monitor, throttle, checkFileHash_)))
        return false;

    monitor.filesDone = 1;
    monitor.setResultPath(localPath);
    return true;
}

bool ComJobWSHttp::measureBandwidth()
{
    return executeRequest(WsCommandCode::GetFile, WSMeasureBandwidthJob(remoteFilePath(), monitor));
}

bool ComJobWSHttp::getConfigFile()
{
    monitor.filesTotal = 1;
    monitor.filesDone = 0;

    const std::wstring localPath = description.getLocalFilePath();
    if (!CreateDirectoryPath(localPath, PathNames::File))
        return fail(L"Wrong file name ", localPath);
    if (!fetchConfigFile(localPath))
        return false;
    // An empty answer for commands or variables says that the depot has no such file, and the local copy is
    // gone: a success would hand the host the path of a file that is not there.
    if (!PathExists(localPath))
        return fail(L"The depot has no file ", localPath);

    monitor.filesDone = 1;
    monitor.setResultPath(localPath);
    return true;
}

bool ComJobWSHttp::fetchConfigFile(const std::wstring& localPath)
{
    using enum WsClient::Target;
    const ResultFile file{localPath, description.isParameterTrue(L"ConfigEncode")};
    const auto client = [this](WsClient::Target target) {
        return WsClient{target, description.getParameter(JobKey::Clientname), description.getDomainname()};
    };

    switch (description.getConfigFileType())
    {
    case ConfigFileType::UserDdc:
        return executeRequest(WsCommandCode::Ddc, WSDDCJob(client(User), file));
    case ConfigFileType::ComputerDdc:
        return executeRequest(WsCommandCode::Ddc, WSDDCJob(client(Computer), file));
    case ConfigFileType::Dds:
        return executeRequest(WsCommandCode::Dds, WSDDSJob(file, WSDDSJob::Compression::None));
    case ConfigFileType::UserVariables:
        return executeRequest(WsCommandCode::Variables, WSVarJob(client(User), file));
    case ConfigFileType::ComputerVariables:
        return executeRequest(WsCommandCode::Variables, WSVarJob(client(Computer), file));
    case ConfigFileType::Configuration:
        return executeRequest(WsCommandCode::Config,
                              WSGetConfigJob(description.getRemoteFileName(), localPath));
    }
    return false;
}

bool ComJobWSHttp::requestFileList(FileList& list)
{
    // Only a package has a path; the other jobs fetch their whole area.
    return executeRequest(WsCommandCode::FileList,
                          WSGetFileListJob(listedArea(), description.getPackagePath(), list, checkFileHash_));
}

bool ComJobWSHttp::downloadFileList()
{
    const std::wstring localDir = description.getLocalRoot();
    if (!CreateDirectoryPath(localDir, PathNames::Directory))
        return fail(L"Local directory ", localDir, L" does not exist ");

    FileList list;
    if (!requestFileList(list))
        return false;

    monitor.filesTotal = static_cast<uint32_t>(list.size());
    monitor.bytesTotal = list.TotalSize();
    if (!reserveDiskSpace(list))
        return false;

    // The list is whole, so what it lacks is gone from the depot, also when a cancel stopped the walk.
    const bool complete = downloadEntries(list);
    return deleteLocalFilesNotOnServer(list, OnCancel::Finish) && complete;
}

bool ComJobWSHttp::downloadEntries(const FileList& list)
{
    const std::wstring remoteDir = description.getPackagePath();
    const std::wstring localDir = description.getLocalRoot();
    TransferThrottle throttle = makeThrottle();
    LocalFiles present;
    for (const FileListEntry& entry : list)
    {
        if (!control.waitWhileSuspended())
            return false;

        // The long form of a path takes neither slashes nor two separators in a row.
        const std::wstring localPath =
            JoinPath(localDir, WithBackslashes(TrimLeft(entry.name, PathSeparators)));
        if (entry.isDirectory)
            CreateDirectoryPath(localPath, PathNames::Directory);
        else if (!downloadIfChanged(entry,
                                    {.area = listedArea(),
                                     .remotePath = remoteDir + L'\\' + entry.name,
                                     .localPath = localPath,
                                     .time = entry.lastWriteTime,
                                     .size = entry.size,
                                     .existing = present.existing(localPath)},
                                    throttle))
            return false;
        ++monitor.filesDone;
    }
    return true;
}

bool ComJobWSHttp::downloadIfChanged(const FileListEntry& entry, const WsDownload& download,
                                     TransferThrottle& throttle)
{
    if (download.existing == WriteLocalEntity::Existing::Possible && entry.IsUnchanged(download.localPath))
    {
        log.info(L"Files ", download.remotePath, L" and ", download.localPath, L" are identical");
        return true;
    }

    const std::wstring subject = Concat(L"Download ", download.remotePath, L" to ", download.localPath);
    log.info(subject);
    if (!getFile(download, throttle))
        return fail(subject, L" failed");

    log.info(subject, L" successful");
    return true;
}

bool ComJobWSHttp::getFile(WsArea area, const std::wstring& remotePath)
{
    TransferThrottle throttle = makeThrottle();
    return getFile({area, remotePath, description.getLocalFilePath()}, throttle);
}

bool ComJobWSHttp::getFile(const WsDownload& download, TransferThrottle& throttle)
{
    WSGetFileJob request(download, monitor, throttle, beforeReplace());
    return request.IsComplete() || exchange(WsCommandCode::GetFile, request) == Outcome::Succeeded;
}

WsArea ComJobWSHttp::listedArea() const
{
    if (description.jobType == JobType::AdditionalFiles)
        return WsArea::AdditionalFiles;
    return description.jobType == JobType::InventoryConfig ? WsArea::InventoryConfig : WsArea::Packages;
}

std::wstring ComJobWSHttp::remoteFilePath() const
{
    return JoinPath(description.getRemoteDir(), description.getRemoteFileName());
}
