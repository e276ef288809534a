#pragma once

#include "jobs/ComJobInvoker.h"

#include <optional>
#include <span>

/// Ids for the jobs that the library starts by itself. None when the system gives no id.
std::optional<GUID> NewJobId();
std::optional<GUID> NewSequentialJobId();

struct JobOutcome
{
    /// False when there was no job, or the job manager refused it. The status is all zeros then.
    bool accepted = false;
    bool succeeded = false;
    JobStatusInfo status{};

    /// What a synchronous export answers: 1, else the job's error code when that is negative, else 0.
    int32_t resultCode() const;
};

/// Hands a job, which may be null, to the job manager and waits on this thread for its end.
/// `text` is the buffer of ComJobManager::waitForJob().
JobOutcome RunSynchronously(JobPtr job, std::span<wchar_t> text = {});
