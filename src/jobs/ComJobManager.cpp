#include "jobs/ComJobManager.h"

#include "foundation/config/TransportConfig.h"
#include "foundation/text/Text.h"
#include "jobs/cache/ComCacheManager.h"

#include <algorithm>

namespace
{
constexpr Tracer Log{L"Job Manager"};

bool IsPackage(const ComJobInvoker& job)
{
    return job.description().jobType == JobType::Package;
}

auto FindById(const auto& jobs, const GUID& id)
{
    const auto found = std::ranges::find(jobs, id, &ComJobInvoker::jobId);
    return found == jobs.end() ? nullptr : *found;
}

bool Refuse(const GUID& id, const wchar_t* reason)
{
    Log.warning(L"Job ", id, reason);
    return false;
}

/// False when the package's folder may have lost files while the job downloaded them, so that the job fails
/// after all. When only the catalogue cannot be written, the package's files are complete all the same, and
/// the job keeps its success.
bool AddToCache(const ComJobInvoker& job)
{
    const ComJobDescription& package = job.description();
    CacheItem item;
    item.id = job.jobId;
    item.name = package.getPackageName();
    item.version = package.getPackageVersion();
    item.revision = package.getPackageRevision();
    item.path = package.getPackagePath();
    item.depotServer = package.getServer();
    switch (ComCacheManager::getInstance().addDownload(
        std::move(item), package.getNumber(JobKey::ExpirationTime), package.packageItemsFound))
    {
    case ComCacheManager::Cataloguing::Done:
        return true;
    case ComCacheManager::Cataloguing::Failed:
        Log.error(L"Job ", job.jobId, L" done, but its package ", package.getPackageName(),
                  L" is not catalogued");
        return true;
    case ComCacheManager::Cataloguing::FolderDeleted:
        break;
    }
    return Log.fail(L"Job ", job.jobId, L" failed: the folder of package ", package.getPackageName(),
                    L" was deleted while it downloaded");
}
} // namespace

void defaultJobCallback(const GUID* jobId, int32_t state, const JobStatusInfo* /*status*/, int32_t userData)
{
    Log.info(L"Job ", *jobId, L" done. State ", state, L" UserData ", userData);
}

ComJobManager& ComJobManager::getInstance()
{
    // Never destroyed: a host that exits without a shutdown leaves jobs behind, whose threads nobody can
    // join.
    static ComJobManager& instance = *new ComJobManager;
    return instance;
}

void ComJobManager::init(JobNotifyCallback callback)
{
    reloadMaxRunningJobs();
    const ScopedCriticalSection lock(jobLock_);
    notifyCallback_ = callback ? callback : defaultJobCallback;
}

void ComJobManager::reloadMaxRunningJobs()
{
    const auto limit = static_cast<uint32_t>(TransportConfig::Instance().GetMaxRunningJobs());
    const ScopedCriticalSection lock(jobLock_);
    maxRunningJobs_ = limit == 0 ? UINT32_MAX : limit;
}

void ComJobManager::shutdown()
{
    std::vector<Thread> workers;
    {
        const ScopedCriticalSection lock(jobLock_);
        shuttingDown_ = true;
        while (!waitingJobs_.empty())
            dropWaitingJob(Job(waitingJobs_.back()));
        for (const Job& job : runningJobs_)
            job->cancel();
        while (!runningJobs_.empty())
            jobLock_.waitForWake(jobLeft_);

        workers.swap(leavingWorkers_);
        notifyCallback_ = nullptr;
        shuttingDown_ = false;
    }
    for (Thread& worker : workers)
        worker.join();

    fileHandles_.clearFileHandles();
    Log.info(L"Manager beenden");
}

bool ComJobManager::addJob(JobPtr newJob)
{
    const Job job = std::move(newJob);
    const ScopedCriticalSection lock(jobLock_);
    if (!accepts(*job))
        return false;

    // Only downloads hold up a new download, so short jobs never delay it; a backlog waits for those too.
    if (const size_t downloads = runningPackageJobs(); IsPackage(*job) && downloads >= maxRunningJobs_)
    {
        waitingJobs_.push_back(job);
        Log.info(L"max count of running jobs ", maxRunningJobs_, L" current count of running jobs ",
                 downloads, L" job ", job->jobId, L" is queueed");
        return true;
    }

    startJob(job);
    Log.info(L" added Job ", job->jobId);
    return true;
}

bool ComJobManager::waitForJob(const GUID& id, JobStatusInfo& status, std::span<wchar_t> text)
{
    const Job job = waitUntilEnded(id);
    if (!job)
    {
        Log.info(L"Keine Instanz von Job ", id);
        return false;
    }

    // A server check may end after the shutdown, so the caller sees to its own worker.
    Thread worker;
    {
        const ScopedCriticalSection lock(jobLock_);
        worker = job->takeThread();
    }
    worker.join();

    job->monitor().fillStatus(status);
    {
        const ScopedCriticalSection lock(jobLock_);
        deleteJob(id);
        startWaitingJobs();
    }

    if (text.size() >= 2 && !job->description().data.empty())
        CopyToBuffer(job->description().getData().substr(0, text.size() - 2), text.data(), text.size());
    return job->monitor().state == JobState::Succeeded;
}

bool ComJobManager::getJobStatus(const GUID& id, JobStatusInfo& status) const
{
    const ScopedCriticalSection lock(jobLock_);
    const Job job = findJob(id);
    if (!job)
        return Refuse(id, L" not found");

    job->monitor().fillStatus(status);
    return true;
}

bool ComJobManager::cancelJob(const GUID& id)
{
    const ScopedCriticalSection lock(jobLock_);
    if (const Job running = findRunningJob(id))
        return running->cancel() || Refuse(id, L" has ended");
    const Job waiting = findWaitingJob(id);
    if (!waiting)
        return Refuse(id, L" not found");

    dropWaitingJob(waiting);
    return true;
}

bool ComJobManager::suspendJob(const GUID& id)
{
    const ScopedCriticalSection lock(jobLock_);
    const Job job = findRunningJob(id);
    if (!job)
        return Refuse(id, L" not found");
    if (job->monitor().state != JobState::Running)
        return Refuse(id, L" is not running");
    return job->suspend();
}

bool ComJobManager::resumeJob(const GUID& id)
{
    const ScopedCriticalSection lock(jobLock_);
    const Job job = findRunningJob(id);
    if (!job)
        return Refuse(id, L" not found");
    if (job->monitor().state != JobState::Suspended)
        return Refuse(id, L" is not suspended");
    return job->resume();
}

bool ComJobManager::setJobPriority(const GUID& id, int32_t priority)
{
    const ScopedCriticalSection lock(jobLock_);
    const Job job = findJob(id);
    return job && job->changeJobPriority(priority);
}

std::optional<int32_t> ComJobManager::getJobPriority(const GUID& id) const
{
    const ScopedCriticalSection lock(jobLock_);
    const Job job = findJob(id);
    return job ? std::optional(job->priority()) : std::nullopt;
}

bool ComJobManager::hasJob(const GUID& id) const
{
    const ScopedCriticalSection lock(jobLock_);
    return findJob(id) != nullptr;
}

bool ComJobManager::hasRunningJob() const
{
    const ScopedCriticalSection lock(jobLock_);
    return !runningJobs_.empty();
}

bool ComJobManager::hasRunningRemoteJob() const
{
    const ScopedCriticalSection lock(jobLock_);
    return std::ranges::any_of(runningJobs_, [](const Job& job) {
        return job->description().jobType != JobType::ServerCheck && job->worksRemotely();
    });
}

bool ComJobManager::findJobByFileHandleId(uint32_t handleId) const
{
    // Only package downloads are queued, so the running jobs are all that can hold a file.
    const ScopedCriticalSection lock(jobLock_);
    return std::ranges::any_of(runningJobs_, [handleId](const Job& job) {
        const TokenFile* file = job->description().attachment.remoteFile.get();
        if (!file)
            return false;

        const bool found = file->internId == handleId;
        Log.info(L"ComJobManager::findRunningJobIteratorByFileHandleId handle ",
                 found ? L"found " : L"not found ", handleId);
        return found;
    });
}

void ComJobManager::jobFinished(ComJobInvoker& job)
{
    const ScopedCriticalSection lock(jobLock_);
    // Ending the job may destroy it.
    const bool leaves = job.autoDelete;
    endJob(job);
    if (leaves)
        startWaitingJobs();
}

size_t ComJobManager::countRunningPackageJobs() const
{
    const ScopedCriticalSection lock(jobLock_);
    return runningPackageJobs();
}

size_t ComJobManager::runningPackageJobs() const
{
    return static_cast<size_t>(
        std::ranges::count_if(runningJobs_, [](const Job& job) { return IsPackage(*job); }));
}

ComJobManager::Job ComJobManager::findRunningJob(const GUID& id) const
{
    return FindById(runningJobs_, id);
}

ComJobManager::Job ComJobManager::findWaitingJob(const GUID& id) const
{
    return FindById(waitingJobs_, id);
}

ComJobManager::Job ComJobManager::findJob(const GUID& id) const
{
    const Job running = findRunningJob(id);
    return running ? running : findWaitingJob(id);
}

bool ComJobManager::accepts(const ComJobInvoker& job) const
{
    if (shuttingDown_)
        return Refuse(job.jobId, L" is refused because the manager is shutting down");
    if (findRunningJob(job.jobId))
        return Refuse(job.jobId, L" exist");

    if (std::ranges::any_of(runningJobs_, [&](const Job& running) { return job.isSameTask(*running); }))
    {
        Log.warning(L"Job with same task already running");
        return false;
    }
    if (findWaitingJob(job.jobId))
    {
        Log.info(L"Job ", job.jobId, L" is queued");
        return false;
    }
    return true;
}

void ComJobManager::startJob(const Job& job)
{
    Log.info(L"starting Job ", job->jobId);
    runningJobs_.push_back(job);

    bool hasWorker = false;
    Log.guard([&] { hasWorker = job->startThread(*this); });
    Log.info(L"Job ", job->jobId, L" started");
    notifyHost(*job);

    if (hasWorker)
    {
        job->releaseWorker();
        return;
    }

    job->fail();
    endJob(*job);
}

void ComJobManager::endJob(ComJobInvoker& job)
{
    Log.info(L"Job ", job.jobId, L" done");
    // A host that asks for its package when it hears of the success must find it, and one that hears of a
    // success must be able to rely on the package.
    if (IsPackage(job) && job.monitor().state == JobState::Succeeded)
    {
        Log.guard([&] {
            if (!AddToCache(job))
                job.fail();
        });
    }
    notifyHost(job);

    if (job.autoDelete)
        deleteJob(job.jobId);
    else
        job.doneEvent.set();
}

void ComJobManager::startWaitingJobs()
{
    while (!waitingJobs_.empty() && runningJobs_.size() < maxRunningJobs_)
    {
        // The job leaves the queue first, because the host's callback may change the queue.
        const Job next = *std::ranges::min_element(waitingJobs_, {}, &ComJobInvoker::priority);
        std::erase(waitingJobs_, next);
        startJob(next);
    }
}

void ComJobManager::notifyHost(const ComJobInvoker& job) const
{
    if (!notifyCallback_)
        return;

    const GUID id = job.jobId;
    JobStatusInfo status;
    ZeroMemory(&status, sizeof status);
    job.monitor().fillStatus(status);
    Log.guard([&] { notifyCallback_(&id, status.state, &status, job.userData); });
}

void ComJobManager::deleteJob(GUID id)
{
    const Job job = findRunningJob(id);
    if (!job)
    {
        Refuse(id, L" not found");
        return;
    }

    std::erase_if(leavingWorkers_, [](const Thread& worker) { return worker.waitForEnd(0); });
    leavingWorkers_.push_back(job->takeThread());
    std::erase(runningJobs_, job);
    Log.info(L"Job ", id, L" deleted");

    job->doneEvent.set();
    WakeAllConditionVariable(&jobLeft_);
}

void ComJobManager::dropWaitingJob(const Job& job)
{
    std::erase(waitingJobs_, job);
    job->doneEvent.set();
}

/// Null when the job is unknown, or has left without this caller.
ComJobManager::Job ComJobManager::waitUntilEnded(const GUID& id) const
{
    Job job;
    {
        const ScopedCriticalSection lock(jobLock_);
        job = findJob(id);
    }
    if (!job)
        return nullptr;

    job->doneEvent.wait();
    const ScopedCriticalSection lock(jobLock_);
    return findRunningJob(id) == job ? job : nullptr;
}
