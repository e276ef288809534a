#include "api/Export.h"
#include "api/JobStarters.h"
#include "jobs/factory/ComJobFactory.h"

namespace
{
int32_t Request(const wchar_t* name, const GUID* jobId, auto starter, auto... arguments)
{
    return RunExport(name, EntryLine::BeforeCheck, [&] {
        return Require(jobId, L"job id") && starter(*jobId, arguments..., Caller::Leaves).accepted;
    });
}

JobOutcome StartInvConfigJob(const GUID& id, Caller caller)
{
    return StartJob(ComJobFactory::createGetInvConfigJob(id), caller);
}

JobOutcome StartMessageJob(const GUID& id, const wchar_t* message, Caller caller)
{
    return StartJob(ComJobFactory::createMessageJob(id, message), caller);
}
} // namespace

int32_t GetPackage(const PackageJobRequest* request)
{
    return RunExport(L"GetPackage", EntryLine::AfterCheck, [&] {
        return Require(request, L"package request") &&
               StartJob(ComJobFactory::createPackageJob(*request), Caller::Leaves).accepted;
    });
}

int32_t GetDDS(const GUID* jobId)
{
    return Request(L"GetDDS", jobId, StartDdsJob);
}

int32_t GetDDCUser(const GUID* jobId, const wchar_t* user, const wchar_t* domain)
{
    return Request(L"GetDDCUser", jobId, StartDdcUserJob, user, domain);
}

int32_t GetDDCComputer(const GUID* jobId, const wchar_t* computer, const wchar_t* domain)
{
    return Request(L"GetDDCComputer", jobId, StartDdcComputerJob, computer, domain);
}

int32_t GetVarUser(const GUID* jobId, const wchar_t* user, const wchar_t* domain)
{
    return Request(L"GetVarUser", jobId, StartVarUserJob, user, domain);
}

int32_t GetVarComputer(const GUID* jobId, const wchar_t* computer, const wchar_t* domain)
{
    return Request(L"GetVarComputer", jobId, StartVarComputerJob, computer, domain);
}

int32_t GetConfig(const GUID* jobId, const wchar_t* name)
{
    return Request(L"GetConfig", jobId, StartConfigJob, name);
}

int32_t GetAdditionalFile(const GUID* jobId, const wchar_t* fileName)
{
    return Request(L"GetAdditionalFile", jobId, StartAdditionalFileJob, fileName);
}

int32_t GetAdditionalFiles(const GUID* jobId, const wchar_t* name)
{
    return Request(L"GetAdditionalFiles", jobId, StartAdditionalFilesJob, name);
}

int32_t GetInvConfig(const GUID* jobId)
{
    return Request(L"GetInvConfig", jobId, StartInvConfigJob);
}

int32_t PutLog(const GUID* jobId, const wchar_t* localDir, const wchar_t* /*remoteDir*/,
               const wchar_t* fileName)
{
    return Request(L"PutLog", jobId, StartLogJob, localDir, fileName);
}

int32_t SendInvFile(const GUID* jobId, const wchar_t* fileName)
{
    return Request(L"SendInvFile", jobId, SendInvFileIntern, fileName);
}

int32_t PushMessage(const GUID* jobId, const wchar_t* message)
{
    return Request(L"PushMessage", jobId, StartMessageJob, message);
}
