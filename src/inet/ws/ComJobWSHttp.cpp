#include "inet/ws/ComJobWSHttp.h"

#include "inet/ws/requests/WSCheckJobs.h"
#include "inet/ws/requests/WSSendFileJob.h"

ComJobWSHttp::ComJobWSHttp(const JobContext& context)
    : ComJob(context, L"Job WebService"), peer_(description),
      checkFileHash_(description.isParameterTrue(L"CheckFileHash"))
{
}

ComJobWSHttp::~ComJobWSHttp()
{
    log.info(L"Destroying job WSHttp");
}

bool ComJobWSHttp::run()
{
    log.info(L"Starting job WSHttp");
    monitor.setProtocol(peer_.isSecure() ? L"HTTPS" : L"HTTP");
    if (!running() || !connect())
        return false;

    const bool succeeded = dispatch();
    if (succeeded)
        log.info(L"Job WSHttp transfers successfully");
    disconnect();
    return succeeded;
}

bool ComJobWSHttp::listFiles(FileList& list)
{
    if (!running())
        return false;

    bool listed = false;
    if (connect())
    {
        listed = requestFileList(list);
        disconnect();
    }
    list.Sort();
    return listed;
}

bool ComJobWSHttp::cancel()
{
    disconnect();
    return true;
}

bool ComJobWSHttp::connect()
{
    log.info(L"Transport WSHttp Remote connecting");
    if (DWORD error = 0; !peer_.connect(&error))
    {
        monitor.errorCode =
            error == ERROR_ACCESS_DENIED ? JobErrorCode::AccessDenied : JobErrorCode::Unreachable;
        failureClass = FailureClass::Connection;
        return false;
    }

    log.info(L"Transport WSHttp Remote connected");
    return true;
}

void ComJobWSHttp::disconnect()
{
    log.info(L"Job WSHttp Remote disconnecting");
    peer_.disconnect();
}

bool ComJobWSHttp::dispatch()
{
    const bool single = description.kind == JobKind::Single;
    switch (description.jobType)
    {
    case JobType::ConfigFile:
        return getConfigFile();
    case JobType::LogUpload:
        return sendFile(WsCommandCode::SendLog);
    case JobType::Package:
        return getPackage();
    case JobType::Send:
        return fail(L"putFile is not yet implemented");
    case JobType::FileExists:
        return single ? checkFileExists(description.getRemoteFileName()) == Outcome::Succeeded
                      : checkFilesExist();
    case JobType::FileCheck:
        return getFile(WsArea::Packages, remoteFilePath());
    case JobType::FilePermission:
        return single ? checkPermission(remoteFilePath()) == Outcome::Succeeded : checkPermissions();
    case JobType::AdditionalFile:
        return getAdditionalFile();
    case JobType::AdditionalFiles:
        return getAdditionalFiles();
    case JobType::InventoryConfig:
        return downloadFileList();
    case JobType::InventoryUpload:
        return sendFile(WsCommandCode::SendInventory);
    case JobType::ServerCheck:
        return executeRequest(WsCommandCode::CheckService, WSCheckServiceJob());
    case JobType::OpenRemoteFile:
        return useRemoteFile(&ComJobWSHttp::openToken);
    case JobType::ReadRemoteFile:
        return useRemoteFile(&ComJobWSHttp::readToken);
    case JobType::WriteRemoteFile:
        return useRemoteFile(&ComJobWSHttp::writeToken);
    case JobType::CloseRemoteFile:
        return useRemoteFile(&ComJobWSHttp::closeToken);
    case JobType::BandwidthMeasurement:
        return measureBandwidth();
    }
    return false;
}

bool ComJobWSHttp::sendFile(WsCommandCode command)
{
    monitor.filesTotal = 1;
    monitor.filesDone = 0;
    if (!executeRequest(command,
                        WSSendFileJob(description.getLocalFilePath(), description.getRemoteFileName())))
        return false;

    monitor.filesDone = 1;
    return true;
}
