#pragma once

#include "foundation/Tracer.h"
#include "foundation/system/Thread.h"
#include "jobs/WalkListener.h"

#include <memory>

class ComJobInvoker;

/// What a job needs of the manager that accepted it.
class ComJobListener
{
public:
    /// The worker's last call. The listener may destroy the job in it.
    virtual void jobFinished(ComJobInvoker& job) = 0;
    virtual size_t countRunningPackageJobs() const = 0;

protected:
    ~ComJobListener() = default;
};

/// One job. Its worker thread walks the configured protocols until one has carried it, while other threads
/// steer the job through this class.
///
/// The job manager makes every call but the constructor, under its own lock.
class ComJobInvoker final : private WalkListener
{
public:
    ComJobInvoker(const GUID& id, ComJobDescription description, int32_t priority);

    /// Makes the worker thread, which waits for releaseWorker(), and puts the job into the running state.
    [[nodiscard]] bool startThread(ComJobListener& listener);
    void releaseWorker() { mayStart_.set(); }
    /// Ends the job as failed: one that has tried nothing, as when no thread could be made for it, or one
    /// whose result has turned out to be unusable once its worker is done.
    void fail();
    /// Hands the worker over to whoever joins it. A job cannot be destroyed by its own worker before.
    Thread takeThread() { return std::move(thread_); }

    /// Also ends a suspended job. False for a job that has ended, which keeps its state.
    bool cancel();
    /// The worker halts at its next block or step. Both answer what the transport at work answers, and false
    /// when there is none, although the job is suspended or resumed all the same.
    bool suspend();
    bool resume();

    /// False when the job has no worker to apply it to. The job keeps the priority in any case.
    bool changeJobPriority(int32_t priority);
    int32_t priority() const { return priority_; }

    /// Whether this job, which has not started, would do what the other one is doing.
    bool isSameTask(const ComJobInvoker& other) const;
    /// Whether the worker has begun to work against the depot.
    bool worksRemotely() const;

    /// While the worker runs, only the type and the attachment may be read.
    const ComJobDescription& description() const { return description_; }
    const ComJobMonitor& monitor() const { return monitor_; }

    const GUID jobId;
    /// False for a job that stays with the manager until a synchronous caller collects it.
    bool autoDelete = true;
    int32_t userData = 0;
    /// Set when the job has ended or is dropped from the queue.
    const Event doneEvent;

private:
    static constexpr Tracer Log{L"Job Invoker"};

    void threadProc();
    void finish(bool succeeded);
    /// Unless the job is cancelled; it waits while the job is suspended. `ending` marks the job as ended.
    void setState(JobState state, bool ending);
    bool tellTransport(bool (ComJob::*order)());
    bool writeMessageFile() const;
    void fillResultPath();

    void transportAtWork(ComJob* transport, Role role) override;
    void enterState(JobState state) override;
    void changeDescription(const std::function<void(ComJobDescription&)>& change) override;
    size_t countRunningPackageJobs() const override;

    ComJobDescription description_;
    ComJobMonitor monitor_;
    JobControl control_;
    ComJobListener* listener_ = nullptr;
    int32_t priority_;

    /// Guards the members below, every change of the state, and the walk's changes of the description.
    mutable CriticalSection lock_;
    ComJob* currentJob_ = nullptr;
    Role currentRole_ = Role::Transfer;
    bool ended_ = false;

    Event mayStart_;
    Thread thread_;
};

using JobPtr = std::unique_ptr<ComJobInvoker>;
