#pragma once

#include "foundation/files/WriteLocalEntity.h"
#include "inet/ws/requests/WSJob.h"
#include "jobs/ComJobMonitor.h"

// The requests whose answers are streamed. Each adds what it takes to the bytes done of the job's status.

struct WsDownload
{
    WsArea area;
    std::wstring remotePath;
    std::wstring localPath;
    /// Known from a list. Only with both can a download that broke off be resumed.
    std::optional<UnixTime> time = std::nullopt;
    std::optional<uint64_t> size = std::nullopt;
    /// A listing of the local folder may have ruled out both the file and an unfinished download of it.
    WriteLocalEntity::Existing existing = WriteLocalEntity::Existing::Possible;
};

/// Fetches one file, whatever time the local one has: the caller has found that it needs the file.
class WSGetFileJob : public WSJob
{
public:
    WSGetFileJob(WsDownload download, ComJobMonitor& status, TransferThrottle& throttle,
                 WriteLocalEntity::BeforeReplace beforeReplace = {});

    /// An earlier attempt had left the whole file, and that is in place now. There is nothing to ask for.
    bool IsComplete() const { return writer.GetState() == WriteLocalEntity::State::Complete; }

    std::optional<std::string> PrepareData() override;
    bool IsStreamed() const override { return true; }
    TransferThrottle* GetThrottle() const override { return &throttle_; }
    bool WriteStreamData(std::string_view chunk) override;
    bool EndStream() override { return writer.Commit(); }

protected:
    const WsDownload file;
    WriteLocalEntity writer;

private:
    ComJobMonitor& status_;
    TransferThrottle& throttle_;
};

/// Fetches an additional file, unless the service finds that the local one is current.
class WSGetAdditionalFileJob : public WSGetFileJob
{
public:
    /// With `hash` the service is told the local file's digest besides its time.
    WSGetAdditionalFileJob(std::wstring remotePath, std::wstring localPath, ComJobMonitor& status,
                           TransferThrottle& throttle, bool hash);

    std::optional<std::string> PrepareData() override;
    bool WriteStreamData(std::string_view chunk) override;
    bool EndStream() override;

private:
    const bool hash_;
    /// What has arrived of the time in front of the content.
    std::string timeBytes_;
};

/// Fetches an additional file only for the time that this takes.
class WSMeasureBandwidthJob : public WSJob
{
public:
    WSMeasureBandwidthJob(std::wstring remotePath, ComJobMonitor& status);

    std::optional<std::string> PrepareData() override;
    bool IsStreamed() const override { return true; }
    bool WriteStreamData(std::string_view chunk) override;

private:
    const std::wstring remotePath_;
    ComJobMonitor& status_;
};
