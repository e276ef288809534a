#include "api/JobStarters.h"

#include "api/Export.h"
#include "foundation/system/Machine.h"
#include "foundation/text/Text.h"
#include "jobs/ComJobManager.h"
#include "jobs/factory/ComJobFactory.h"

namespace
{
bool IsProvided(const wchar_t* text, const wchar_t* request, const wchar_t* what)
{
    return !OrEmpty(text).empty() || ApiLog.fail(request, L": no ", what, L" provided");
}

JobPtr UserFileJob(const GUID& id, ConfigFileType type, const wchar_t* request, const wchar_t* user,
                   const wchar_t* domain)
{
    if (!IsProvided(user, request, L"UserName") || !IsProvided(domain, request, L"DomainName"))
        return nullptr;
    return ComJobFactory::createConfigJob(id, type, user, domain);
}

JobPtr ComputerFileJob(const GUID& id, ConfigFileType type, const wchar_t* request, const wchar_t* computer,
                       const wchar_t* domain)
{
    if (!IsProvided(domain, request, L"DomainName"))
        return nullptr;
    return ComJobFactory::createConfigJob(id, type, computer ? computer : GetLocalComputerName(), domain);
}
} // namespace

JobOutcome StartJob(JobPtr job, Caller caller)
{
    if (caller == Caller::Waits)
        return RunSynchronously(std::move(job));
    return {.accepted = job && ComJobManager::getInstance().addJob(std::move(job))};
}

JobOutcome StartDdsJob(const GUID& id, Caller caller)
{
    return StartJob(ComJobFactory::createConfigJob(id, ConfigFileType::Dds, L"", L""), caller);
}

JobOutcome StartConfigJob(const GUID& id, const wchar_t* name, Caller caller)
{
    return StartJob(ComJobFactory::createConfigJob(id, ConfigFileType::Configuration, OrEmpty(name), L""),
                    caller);
}

JobOutcome StartDdcUserJob(const GUID& id, const wchar_t* user, const wchar_t* domain, Caller caller)
{
    return StartJob(UserFileJob(id, ConfigFileType::UserDdc, L"GetDDCUser", user, domain), caller);
}

JobOutcome StartDdcComputerJob(const GUID& id, const wchar_t* computer, const wchar_t* domain, Caller caller)
{
    return StartJob(ComputerFileJob(id, ConfigFileType::ComputerDdc, L"GetDDCComputer", computer, domain),
                    caller);
}

JobOutcome StartVarUserJob(const GUID& id, const wchar_t* user, const wchar_t* domain, Caller caller)
{
    return StartJob(UserFileJob(id, ConfigFileType::UserVariables, L"GetVarUser", user, domain), caller);
}

JobOutcome StartVarComputerJob(const GUID& id, const wchar_t* computer, const wchar_t* domain, Caller caller)
{
    return StartJob(
        ComputerFileJob(id, ConfigFileType::ComputerVariables, L"GetVarComputer", computer, domain), caller);
}

JobOutcome StartAdditionalFileJob(const GUID& id, const wchar_t* fileName, Caller caller)
{
    if (!IsProvided(fileName, L"GetAdditionalFile", L"File Name"))
        return {};
    return StartJob(ComJobFactory::createGetAddFileJob(id, fileName), caller);
}

JobOutcome StartAdditionalFilesJob(const GUID& id, const wchar_t* name, Caller caller)
{
    return StartJob(ComJobFactory::createGetAddFilesJob(id, name), caller);
}

JobOutcome StartLogJob(const GUID& id, const wchar_t* localDir, const wchar_t* fileName, Caller caller)
{
    if (!IsProvided(fileName, L"PutLog", L"FileName"))
        return {};
    return StartJob(ComJobFactory::createLogJob(id, localDir, fileName), caller);
}

JobOutcome SendInvFileIntern(const GUID& id, const wchar_t* fileName, Caller caller)
{
    // SendInvFiles_syn has no check of its own, and stops uploading once the library is shut down.
    if (!CheckInitialized() || !IsProvided(fileName, L"SendInvFileIntern", L"FileName"))
        return {};
    return StartJob(ComJobFactory::createInvFileJob(id, fileName), caller);
}
