#include "inet/bits/BitsJobManager.h"

#include "foundation/Tracer.h"
#include "foundation/system/CriticalSection.h"
#include "foundation/text/Text.h"

#include <atomic>

namespace
{
constexpr Tracer Log{L"BitsJobManager"};

/// The clean-up knows the library's jobs by this start of their names.
constexpr std::wstring_view JobNamePrefix = L"BitsJob";
} // namespace

bool BitsJobManager::Connect()
{
    const bool created = CreateManager();

    // The clean-up would take a new job of another worker for a leftover, so they all wait for it here.
    static CriticalSection cleanUpLock;
    static bool cleanedUp = false;
    const ScopedCriticalSection lock(cleanUpLock);
    if (!std::exchange(cleanedUp, true))
        CleanUpJobs();
    return created;
}

bool BitsJobManager::CreateDownloadJob(UniqueCom<IBackgroundCopyJob>& job)
{
    if (!CreateJob(BG_JOB_TYPE_DOWNLOAD, job))
        return false;

    // By default the service lets ten minutes pass after a transient error.
    job->SetMinimumRetryDelay(0);
    return true;
}

bool BitsJobManager::CreateUploadJob(UniqueCom<IBackgroundCopyJob>& job)
{
    return CreateJob(BG_JOB_TYPE_UPLOAD, job);
}

bool BitsJobManager::CreateManager()
{
    // Both fail harmlessly where the host has made these choices before.
    (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    (void)CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);

    const HRESULT result =
        CoCreateInstance(__uuidof(BackgroundCopyManager), nullptr, CLSCTX_ALL, IID_PPV_ARGS(manager_.put()));
    return SUCCEEDED(result) || ReportError(result);
}

bool BitsJobManager::CreateJob(BG_JOB_TYPE type, UniqueCom<IBackgroundCopyJob>& job)
{
    if (!manager_ && !Connect())
        return false;

    static std::atomic<uint32_t> jobCount = 0;
    const std::wstring name = Concat(JobNamePrefix, jobCount++);
    GUID id{};
    const HRESULT result = manager_->CreateJob(name.c_str(), type, &id, job.put());
    if (FAILED(result))
        return ReportError(result);
    return static_cast<bool>(job);
}

void BitsJobManager::CleanUpJobs()
{
    if (!manager_ && !CreateManager())
        return;

    // Only an administrator may see the jobs of all users.
    UniqueCom<IEnumBackgroundCopyJobs> jobs;
    if (FAILED(manager_->EnumJobs(BG_JOB_ENUM_ALL_USERS, jobs.put())))
        return;

    ULONG count = 0;
    jobs->GetCount(&count);
    for (; count > 0; --count)
    {
        UniqueCom<IBackgroundCopyJob> job;
        if (const HRESULT result = jobs->Next(1, job.put(), nullptr); result != S_OK)
        {
            ReportError(result);
            return;
        }
        CleanUpJob(*job.get());
    }
}

void BitsJobManager::CleanUpJob(IBackgroundCopyJob& job)
{
    UniqueComText displayName;
    HRESULT result = job.GetDisplayName(displayName.put());
    if (FAILED(result))
    {
        ReportError(result);
        return;
    }

    const std::wstring name = OrEmpty(displayName.get());
    Log.info(L"Found job ", name);
    if (!name.starts_with(JobNamePrefix))
        return;

    BG_JOB_STATE state = BG_JOB_STATE_ERROR;
    if (SUCCEEDED(job.GetState(&state)) && state == BG_JOB_STATE_TRANSFERRED)
    {
        result = job.Complete();
        Log.info(L"Complete job ", name);
    }
    else
    {
        Log.info(L"Cancel job ", name);
        result = job.Cancel();
    }
    if (FAILED(result))
        ReportError(result);
}

bool BitsJobManager::ReportError(HRESULT result)
{
    errorText_ = GetResultText(result);
    return Log.fail(errorText_);
}
