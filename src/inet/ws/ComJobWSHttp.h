#pragma once

#include "inet/ComPeerRemoteHttp.h"
#include "inet/ws/requests/WSDownloadJobs.h"
#include "jobs/transport/ComJob.h"

/// The transport over the depot's web service: a job is a series of exchanges on one connection, each one
/// framed request in an HTTP POST.
class ComJobWSHttp : public ComJob
{
public:
    explicit ComJobWSHttp(const JobContext& context);
    ~ComJobWSHttp() override;

    bool run() override;
    bool listFiles(FileList& list) override;
    bool cancel() override;

private:
    enum class Outcome
    {
        Succeeded,
        Refused, ///< The service itself said no, in an answer that arrived intact.
        Failed,
    };

    // ComJobWSHttp.cpp
    bool connect();
    void disconnect();
    bool dispatch();
    bool sendFile(WsCommandCode command);

    // Exchange.cpp
    bool executeRequest(WsCommandCode command, WSJob&& request);
    Outcome exchange(WsCommandCode command, WSJob& request);
    Outcome postRequest(WsCommandCode command, std::string_view body, WSJob& request, std::string& answer);
    bool sendRequestData(const InternetRequest& http, WsCommandCode command, std::string_view body);
    bool writeMessage(const InternetRequest& http, const WsMessageHeader::Request& header,
                      std::string_view body);
    DWORD queryStatusCode(const InternetRequest& http);
    Outcome receiveResponse(const InternetRequest& http, WSJob& request, std::string& answer);
    bool readHeader(const InternetRequest& http, WsMessageHeader::Response& header);
    bool readResponseData(const InternetRequest& http, const WsMessageHeader::Response& header,
                          std::string& answer);
    bool streamResponseData(const InternetRequest& http, uint32_t length, WSJob& request);

    // Downloads.cpp
    bool getPackage();
    bool getAdditionalFiles();
    bool getAdditionalFile();
    bool measureBandwidth();
    bool getConfigFile();
    bool fetchConfigFile(const std::wstring& localPath);
    bool requestFileList(FileList& list);
    bool downloadFileList();
    bool downloadEntries(const FileList& list);
    bool downloadIfChanged(const FileListEntry& entry, const WsDownload& download,
                           TransferThrottle& throttle);
    bool getFile(WsArea area, const std::wstring& remotePath);
    bool getFile(const WsDownload& download, TransferThrottle& throttle);
    WsArea listedArea() const;
    std::wstring remoteFilePath() const;

    // Checks.cpp
    Outcome checkFileExists(const std::wstring& path);
    bool checkFilesExist();
    Outcome checkPermission(const std::wstring& path);
    bool checkPermissions();

    // RemoteFiles.cpp
    bool openToken(TokenFile& token);
    bool readToken(TokenFile& token);
    bool writeToken(TokenFile& token);
    bool closeToken(TokenFile& token);
    bool useRemoteFile(bool (ComJobWSHttp::*operation)(TokenFile&));
    bool executeTokenRequest(WsCommandCode command, WSJob&& request, const TokenFile& token);

    ComPeerRemoteHttp peer_;
    const bool checkFileHash_;
    /// The length of the last answer that had a good header.
    uint32_t lastPayloadBytes_ = 0;
};
