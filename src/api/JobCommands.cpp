#include "api/Export.h"
#include "jobs/ComJobManager.h"

#include <functional>

namespace
{
int32_t OnJob(const wchar_t* name, const GUID* jobId, auto command)
{
    return RunExport(name, EntryLine::AfterCheck, [&] {
        return Require(jobId, L"job id") && std::invoke(command, ComJobManager::getInstance(), GUID(*jobId));
    });
}
} // namespace

int32_t SuspendJob(const GUID* jobId)
{
    return OnJob(L"SuspendJob", jobId, &ComJobManager::suspendJob);
}

int32_t ResumeJob(const GUID* jobId)
{
    return OnJob(L"ResumeJob", jobId, &ComJobManager::resumeJob);
}

int32_t CancelJob(const GUID* jobId)
{
    return OnJob(L"CancelJob", jobId, &ComJobManager::cancelJob);
}

int32_t GetJobStatus(const GUID* jobId, JobStatusInfo* status)
{
    return OnJob(L"GetJobStatus", jobId, [&](ComJobManager& manager, const GUID& id) {
        return Require(status, L"status record") && manager.getJobStatus(id, *status);
    });
}

int32_t SetJobPriority(const GUID* jobId, uint32_t priority)
{
    return OnJob(L"SetJobPriority", jobId, [&](ComJobManager& manager, const GUID& id) {
        return manager.setJobPriority(id, static_cast<int32_t>(priority));
    });
}

int32_t GetJobPriority(const GUID* jobId, int32_t* priority)
{
    return OnJob(L"GetJobPriority", jobId, [&](ComJobManager& manager, const GUID& id) {
        if (!Require(priority, L"place for the priority"))
            return false;

        const std::optional<int32_t> found = manager.getJobPriority(id);
        if (found)
            *priority = *found;
        return found.has_value();
    });
}

int32_t IsJobExist(const GUID* jobId)
{
    return Guarded([&] { return Require(jobId, L"job id") && ComJobManager::getInstance().hasJob(*jobId); });
}

int32_t IsTransportActive()
{
    return Guarded([] { return ComJobManager::getInstance().hasRunningJob(); });
}
