#include "jobs/SynchronousJob.h"

#include "jobs/ComJobManager.h"

#include <rpc.h>

#include <algorithm>

std::optional<GUID> NewJobId()
{
    GUID id{};
    return UuidCreate(&id) == RPC_S_OK ? std::optional(id) : std::nullopt;
}

std::optional<GUID> NewSequentialJobId()
{
    // An id that is unique on this computer only is good enough for a job.
    GUID id{};
    const RPC_STATUS status = UuidCreateSequential(&id);
    return status == RPC_S_OK || status == RPC_S_UUID_LOCAL_ONLY ? std::optional(id) : std::nullopt;
}

int32_t JobOutcome::resultCode() const
{
    return succeeded ? 1 : std::min(status.errorCode, 0);
}

JobOutcome RunSynchronously(JobPtr job, std::span<wchar_t> text)
{
    JobOutcome outcome;
    if (!job)
        return outcome;

    const GUID id = job->jobId;
    job->autoDelete = false;

    ComJobManager& manager = ComJobManager::getInstance();
    outcome.accepted = manager.addJob(std::move(job));
    outcome.succeeded = outcome.accepted && manager.waitForJob(id, outcome.status, text);
    return outcome;
}
