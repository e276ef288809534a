#pragma once

#include "inet/ComPeerRemoteHttp.h"
#include "jobs/transport/ComJob.h"

class WriteLocalEntity;

/// Carries single files over plain HTTP or HTTPS requests. It cannot list a folder.
class ComJobHttp final : public ComJob
{
public:
    explicit ComJobHttp(const JobContext& context);
    ~ComJobHttp() override;

    bool run() override;
    bool cancel() override { return disconnect(); }

private:
    bool connect();
    bool disconnect();

    bool transfer();
    bool countAsOneFile(bool (ComJobHttp::*step)());

    bool downloadFile();
    bool receiveFile(WriteLocalEntity& writer);
    bool uploadFile();
    bool searchFile();

    InternetRequest openRequest(const wchar_t* verb, DWORD flags = 0);
    /// `operation` names the caller in the error line.
    bool send(const InternetRequest& request, const wchar_t* operation);
    bool failRequest(const wchar_t* operation);
    /// True for the statuses 200 and 201.
    bool checkStatus(std::optional<DWORD> status);

    const std::wstring remotePath_;
    const std::wstring localPath_;
    ComPeerRemoteHttp peer_;
};
