#include "api/DepotQuestions.h"
#include "foundation/system/ScopeExit.h"
#include "jobs/ComJobManager.h"
#include "jobs/factory/ComJobFactory.h"

namespace
{
void ReleaseHandle(uint32_t handleId)
{
    ComJobManager::getInstance().fileHandles().closeFileHandle(handleId);
}
} // namespace

int32_t OpenRemoteFile_syn(const wchar_t* name, uint32_t cacheSeconds, uint32_t access, uint32_t share,
                           uint32_t mode, int32_t* handleId)
{
    return RunExport(L"JobOpenRemoteFile_syn", EntryLine::BeforeCheck, [&] {
        const std::optional<GUID> id = NewJobId();
        if (!Require(handleId, L"place for the handle id") || !id)
            return 0;

        JobPtr job = ComJobFactory::createOpenRemoteFileJob(*id, name, cacheSeconds, access, share, mode);
        if (!job)
            return 0;

        const uint32_t handle = job->description().attachment.remoteFile->internId;
        *handleId = static_cast<int32_t>(handle);
        ScopeExit release([handle] { ReleaseHandle(handle); });

        const JobOutcome outcome = RunSynchronously(std::move(job));
        if (outcome.succeeded)
            release.dismiss();

        const std::wstring subject = Concat(L"Job OpenRemoteFile_syn for file ", name);
        return Conclude(outcome, Concat(subject, L" successful. File gets intern handle Id ", handle, L"."),
                        subject + L" failed.");
    });
}

int32_t ReadRemoteFile_syn(uint32_t handleId, wchar_t* text, uint32_t capacity)
{
    if (text && capacity > 0)
        text[0] = L'\0';

    return RunExport(L"JobReadRemoteFile_syn", EntryLine::BeforeCheck, [&] {
        // A buffer without room is a plain refusal, with no line of its own.
        if (capacity == 0)
            return 0;

        const std::optional<GUID> id = NewJobId();
        if (!Require(text, L"buffer for the text") || !id)
            return 0;

        const JobOutcome outcome =
            RunSynchronously(ComJobFactory::createReadRemoteFileJob(*id, handleId), {text, capacity - 1});
        const int32_t result =
            Conclude(outcome, Concat(L"Job ReadRemoteFile_syn for file ", handleId, L" successful."),
                     Concat(L"Job ReadRemoteFile_syn for file with handle ", handleId, L" failed."));
        if (!outcome.succeeded)
        {
            text[0] = L'\0';
            return result;
        }

        if (const size_t length = std::wstring_view(text).size(); length > 0)
            ApiLog.info(L"Job ReadRemoteFile_syn handle ", handleId, L" read bytes ", length);
        SetLastError(ERROR_SUCCESS);
        return result;
    });
}

int32_t WriteRemoteFile_syn(uint32_t handleId, const wchar_t* text)
{
    return RunExport(L"JobWriteRemoteFile_syn", EntryLine::BeforeCheck, [&] {
        if (!Require(text, L"text"))
            return 0;
        return Conclude(AskDepot(ComJobFactory::createWriteRemoteFileJob, handleId, text),
                        Concat(L"Job WriteRemoteFile_syn for file with handle ", handleId));
    });
}

int32_t CloseRemoteFile_syn(uint32_t handleId)
{
    return RunExport(L"JobCloseRemoteFile_syn", EntryLine::BeforeCheck, [&] {
        const JobOutcome outcome = AskDepot(ComJobFactory::createCloseRemoteFileJob, handleId);
        if (outcome.succeeded)
            ReleaseHandle(handleId);
        return Conclude(outcome, Concat(L"Job CloseRemoteFile_syn for file with handle ", handleId));
    });
}

int32_t ReadAll_syn()
{
    return 0;
}
