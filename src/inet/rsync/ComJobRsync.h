#pragma once

#include "inet/rsync/ProcessRunner.h"
#include "jobs/transport/ComJob.h"

/// Carries a job by running rsync.exe, against a daemon or over a remote shell. The program is looked for on
/// the process's search path.
class ComJobRsync final : public ComJob, private StdoutReader
{
public:
    explicit ComJobRsync(const JobContext& context);

    bool run() override;
    bool suspend() override;
    bool resume() override;

private:
    bool checkFileExistArray();
    /// What the last child's end says of the file or folder that it was asked to fetch. When it says
    /// nothing, the job has the code of a depot that could not be asked.
    Presence presenceShownBy(int32_t exitCode);
    /// Runs rsync once, until it ends or the job is cancelled. Answers its exit code.
    int32_t runAndWait(const std::wstring& remoteFileName);
    /// The work of an attempt's thread. False when no child was started.
    bool startProcess(const std::wstring& remoteFileName);
    void reportExit(int32_t exitCode);

    void onOutput(std::string_view piece) override;
    void recordProgress(std::string_view line);
    void readLines(std::string_view piece);
    bool isExistList() const;

    ProcessRunner runner_;
    /// Whether the last child's output has said that it receives the list of files.
    bool fileListBegun_ = false;
    /// The end of that output, too short to hold the words.
    std::string outputTail_;
    /// The last child's line that has not ended yet, and whether it said that the depot lacks the source.
    std::string unfinishedLine_;
    bool sourceMissing_ = false;
    /// False only when the last child surely left every local file as it was.
    bool childMayHaveChangedFiles_ = false;
};
