#pragma once

#include "api/Export.h"
#include "jobs/SynchronousJob.h"

/// Has `creator` make a job with a new id, and waits for it.
JobOutcome AskDepot(auto creator, const auto&... arguments)
{
    const std::optional<GUID> id = NewJobId();
    return RunSynchronously(id ? creator(*id, arguments...) : nullptr);
}

/// Traces how a job ended, if it ran at all, and answers the export's result.
inline int32_t Conclude(const JobOutcome& outcome, const std::wstring& success, const std::wstring& failure)
{
    if (outcome.succeeded)
        ApiLog.info(success);
    else if (outcome.accepted)
        ApiLog.error(failure);
    return outcome.resultCode();
}

inline int32_t Conclude(const JobOutcome& outcome, const std::wstring& subject)
{
    return Conclude(outcome, subject + L" successful.", subject + L" failed.");
}
