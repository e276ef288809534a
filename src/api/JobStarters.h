#pragma once

#include "jobs/SynchronousJob.h"

// The requests that exist both as an asynchronous and as a synchronous export. A starter checks the host's
// arguments, and has the job made and started.

enum class Caller
{
    Leaves, ///< The outcome tells only whether the job was accepted.
    Waits,
};

/// `job` may be null.
JobOutcome StartJob(JobPtr job, Caller caller);

JobOutcome StartDdsJob(const GUID& id, Caller caller);
JobOutcome StartConfigJob(const GUID& id, const wchar_t* name, Caller caller);
JobOutcome StartDdcUserJob(const GUID& id, const wchar_t* user, const wchar_t* domain, Caller caller);
JobOutcome StartDdcComputerJob(const GUID& id, const wchar_t* computer, const wchar_t* domain, Caller caller);
JobOutcome StartVarUserJob(const GUID& id, const wchar_t* user, const wchar_t* domain, Caller caller);
JobOutcome StartVarComputerJob(const GUID& id, const wchar_t* computer, const wchar_t* domain, Caller caller);
JobOutcome StartAdditionalFileJob(const GUID& id, const wchar_t* fileName, Caller caller);
JobOutcome StartAdditionalFilesJob(const GUID& id, const wchar_t* name, Caller caller);
JobOutcome StartLogJob(const GUID& id, const wchar_t* localDir, const wchar_t* fileName, Caller caller);
JobOutcome SendInvFileIntern(const GUID& id, const wchar_t* fileName, Caller caller);
