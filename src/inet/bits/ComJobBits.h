#pragma once

#include "inet/bits/BitsJobManager.h"
#include "jobs/transport/ComJob.h"

/// Carries a job over the Background Intelligent Transfer Service, which speaks HTTP or HTTPS to the depot
/// and puts the files in place itself. It cannot list: a folder is fetched by the list that the description
/// holds.
class ComJobBits final : public ComJob
{
public:
    explicit ComJobBits(const JobContext& context);
    ~ComJobBits() override;

    bool run() override;

    // They pass the order on to the job in the service, and answer false between two transfers.
    bool suspend() override;
    bool resume() override;
    bool cancel() override;

private:
    enum class Direction
    {
        Download,
        Upload,
    };

    enum class Outcome
    {
        Transferred,
        Failed,
        NotQueued, ///< The service did not take the job or its files, which says nothing about the depot.
    };

    /// The error line of a step that must not trace; none when it succeeded.
    using Failure = std::optional<std::wstring>;

    /// The error lines of this transport end in a line break.
    bool failLine(const auto&... parts) { return fail(parts..., L'\n'); }

    // ComJobBits.cpp: what is transferred.
    bool checkServerPort();
    bool dispatch();
    bool downloadDirectory();
    bool downloadFileList(const FileList& list);
    std::optional<FileList> buildTransferList(const FileList& list);
    HRESULT addFilesToJob(const FileList& list);
    bool checkFileExists();
    bool checkFileExistArray();
    bool serverLacksFile() const;
    bool transferFile(Direction direction);
    bool createLocalFolder();
    HRESULT addFileToJob();
    std::wstring localPathOf(const FileListEntry& entry) const;

    // ServiceJob.cpp: the life of one job in the service.
    bool connect(BitsJobManager& manager);
    Outcome transfer(BitsJobManager& manager, Direction direction, const std::function<HRESULT()>& addFiles);
    bool startJob();
    void restartJob();
    Failure resumeWithCredentials() const;
    HRESULT applyCredentials() const;
    bool passOn(const wchar_t* order, bool holds, const std::function<Failure()>& call);

    // Polling.cpp: the wait for its end.
    enum class Poll
    {
        GoOn,
        Transferred,
        Failed,
    };

    bool waitForJob();
    Poll pollJob(bool& progressSeen);
    bool pauseBetweenPolls() const;
    bool completeJob();
    bool handleTransientError(bool progressSeen);
    void traceProgress();
    HRESULT reportJobError();
    void reportError(HRESULT result);
    std::wstring describeError(HRESULT result) const;

    const bool secure_;
    /// In polls. As they are counted without a sign, a negative period never ends.
    const int32_t retryPeriod_;
    const std::wstring baseUrl_;
    const std::wstring localDir_;
    /// These two change only while there is no job in the service, so the host's orders may read them.
    std::wstring remoteFileUrl_;
    std::wstring localFilePath_;
    uint32_t transientCount_ = 0;
    /// The error with which the service gave up the last job; S_OK when it did not.
    HRESULT jobError_ = S_OK;
    uint64_t expectedBytes_ = 0;

    /// Held while the host's order is passed on, and by the worker while it changes `bitsJob_` or sets it
    /// going.
    CriticalSection lock_;
    UniqueCom<IBackgroundCopyJob> bitsJob_;
    /// The host has suspended or cancelled the job, so the worker must not set it going.
    bool heldByHost_ = false;
    Event cancelPassedOn_;
};
