#pragma once

#include "jobs/ComJobInvoker.h"
#include "jobs/remote/FileHandleTable.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

/// Traces a job's state; it stands in when the host gives no callback.
void defaultJobCallback(const GUID* jobId, int32_t state, const JobStatusInfo* status, int32_t userData);

/// Owns every job of the process: it starts or queues them, tells the host of their start and end, and steers
/// them. Any thread may call it. The host's callback runs under its lock, and may call all that does not
/// wait.
class ComJobManager final : private ComJobListener
{
public:
    static ComJobManager& getInstance();

    void init(JobNotifyCallback callback);
    /// The new limit applies from the next job that is added or ends.
    void reloadMaxRunningJobs();
    /// Drops the queue, cancels the running jobs and returns when their threads have ended. A job that is
    /// added in the meantime is refused.
    void shutdown();

    /// True when the job was started or queued. It is refused while its id is in use or its task is running.
    bool addJob(JobPtr job);

    /// Collects a job that does not delete itself. True when it has succeeded. The text that it read goes
    /// into `text`, cut to two characters less than that has room for.
    bool waitForJob(const GUID& id, JobStatusInfo& status, std::span<wchar_t> text = {});

    bool getJobStatus(const GUID& id, JobStatusInfo& status) const;
    /// A queued job is dropped without a notification. False for a job that has ended, even while the manager
    /// still holds it.
    bool cancelJob(const GUID& id);
    bool suspendJob(const GUID& id);
    bool resumeJob(const GUID& id);
    /// A queued job takes the priority too, but answers false.
    bool setJobPriority(const GUID& id, int32_t priority);
    std::optional<int32_t> getJobPriority(const GUID& id) const;

    bool hasJob(const GUID& id) const;
    bool hasRunningJob() const;
    /// Whether any job but a server check works against the depot.
    bool hasRunningRemoteJob() const;
    /// Whether a job works on this remote file.
    bool findJobByFileHandleId(uint32_t handleId) const;

    FileHandleTable& fileHandles() { return fileHandles_; }

private:
    using Job = std::shared_ptr<ComJobInvoker>;

    ComJobManager() = default;

    void jobFinished(ComJobInvoker& job) override;
    size_t countRunningPackageJobs() const override;

    // These need the lock. The manager never takes it twice itself, because the wait in its shutdown gives it
    // up only when it is held once.
    size_t runningPackageJobs() const;
    Job findRunningJob(const GUID& id) const;
    Job findWaitingJob(const GUID& id) const;
    Job findJob(const GUID& id) const;
    bool accepts(const ComJobInvoker& job) const;
    void startJob(const Job& job);
    void endJob(ComJobInvoker& job);
    void startWaitingJobs();
    void notifyHost(const ComJobInvoker& job) const;
    void deleteJob(GUID id);
    void dropWaitingJob(const Job& job);

    Job waitUntilEnded(const GUID& id) const;

    mutable CriticalSection jobLock_;
    std::vector<Job> runningJobs_; ///< In the order of their start.
    std::vector<Job> waitingJobs_; ///< In the order of their arrival; only package downloads.
    /// The workers of deleted jobs. A worker deletes its own job, so someone else has to join it.
    std::vector<Thread> leavingWorkers_;
    uint32_t maxRunningJobs_ = UINT32_MAX;
    JobNotifyCallback notifyCallback_ = nullptr;
    bool shuttingDown_ = false;
    CONDITION_VARIABLE jobLeft_ = CONDITION_VARIABLE_INIT;

    FileHandleTable fileHandles_;
};
