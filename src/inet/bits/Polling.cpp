#include "inet/bits/ComJobBits.h"

#include "foundation/text/Text.h"

#include <algorithm>
#include <array>
#include <cwchar>

namespace
{
constexpr DWORD PollMilliseconds = 1000;
constexpr DWORD HostCancelMilliseconds = 5000;

/// The service gives up on these answers, although a new request may well get a better one.
bool IsRetried(HRESULT code)
{
    constexpr std::array Codes{BG_E_INVALID_SERVER_RESPONSE, BG_E_HTTP_ERROR_200, BG_E_HTTP_ERROR_205,
                               BG_E_HTTP_ERROR_304,          BG_E_HTTP_ERROR_402, BG_E_HTTP_ERROR_415};
    return std::ranges::any_of(Codes, [code](auto retried) { return static_cast<HRESULT>(retried) == code; });
}

std::wstring ErrorNumber(HRESULT code)
{
    wchar_t text[32];
    std::swprintf(text, std::size(text), L"Errornumber %02lx", static_cast<DWORD>(code));
    return text;
}

/// The text that a COM method hands out after its other arguments; none when the call fails.
template <class Object>
std::optional<std::wstring> AskText(const UniqueCom<Object>& object, auto method, auto... arguments)
{
    UniqueComText text;
    if (FAILED((object.get()->*method)(arguments..., text.put())))
        return std::nullopt;
    return OrEmpty(text.get());
}
} // namespace

/// Ends with the job completed or cancelled.
bool ComJobBits::waitForJob()
{
    bool progressSeen = false;
    Poll poll = running() ? Poll::GoOn : Poll::Failed;
    while (poll == Poll::GoOn)
    {
        poll = pollJob(progressSeen);
        if (!pauseBetweenPolls())
            poll = Poll::Failed;
    }

    if (poll == Poll::Transferred)
        return completeJob();
    if (bitsJob_->Cancel() != S_OK)
        reportJobError();
    return false;
}

ComJobBits::Poll ComJobBits::pollJob(bool& progressSeen)
{
    BG_JOB_STATE state{};
    if (bitsJob_->GetState(&state) != S_OK)
    {
        reportJobError();
        return Poll::Failed;
    }
    if (state == BG_JOB_STATE_TRANSIENT_ERROR)
    {
        reportJobError();
        return handleTransientError(progressSeen) ? Poll::GoOn : Poll::Failed;
    }

    transientCount_ = 0;
    switch (state)
    {
    case BG_JOB_STATE_ERROR:
        if (const HRESULT error = reportJobError(); !IsRetried(error))
        {
            jobError_ = error;
            return Poll::Failed;
        }
        restartJob();
        [[fallthrough]];
    case BG_JOB_STATE_QUEUED:
        log.info(L"Job is queued");
        return Poll::GoOn;
    case BG_JOB_STATE_TRANSFERRING:
    case BG_JOB_STATE_TRANSFERRED:
        traceProgress();
        progressSeen = true;
        return state == BG_JOB_STATE_TRANSFERRED ? Poll::Transferred : Poll::GoOn;
    case BG_JOB_STATE_ACKNOWLEDGED:
    case BG_JOB_STATE_CANCELLED:
        // An administrator, or the clean-up of another process that starts.
        if (running())
            failLine(L"Job was cancelled or completed by another process");
        return Poll::Failed;
    default:
        return Poll::GoOn;
    }
}

/// False once the job is cancelled.
bool ComJobBits::pauseBetweenPolls() const
{
    control.cancelled().wait(PollMilliseconds);
    if (control.waitWhileSuspended())
        return true;

    // The host's thread is on its way to the service, and would report an error if the job were gone by then.
    cancelPassedOn_.wait(HostCancelMilliseconds);
    return false;
}

/// Has the service move the files into place.
bool ComJobBits::completeJob()
{
    const HRESULT result = bitsJob_->Complete();
    if (result != S_OK)
        reportJobError();
    if (result == S_OK || result == BG_S_UNABLE_TO_DELETE_FILES)
        return true;

    // Left in the queue, it would be completed by a later clean-up, over files that may be newer by then.
    bitsJob_->Cancel();
    return false;
}

/// True to go on polling.
bool ComJobBits::handleTransientError(bool progressSeen)
{
    if (!progressSeen)
    {
        failureClass = FailureClass::Connection;
        return false;
    }
    if (retryPeriod_ == 0)
    {
        log.warning(L"Retry period set to 0. Job cancelled due network error");
        return false;
    }
    if (++transientCount_ == 1)
    {
        restartJob();
        log.warning(L"Network is broken. Job is queued. RetryPeriod is ", retryPeriod_, L" seconds");
        return true;
    }
    if (transientCount_ > static_cast<uint32_t>(retryPeriod_))
    {
        log.warning(L"Retry period ", retryPeriod_, L" is reached. Job cancelled ");
        failureClass = FailureClass::Connection;
        return false;
    }

    log.info(L"Retry count ", transientCount_, L" of ", retryPeriod_);
    return true;
}

void ComJobBits::traceProgress()
{
    BG_JOB_PROGRESS progress{};
    bitsJob_->GetProgress(&progress);
    const bool knowsTotal = progress.BytesTotal != 0 && progress.BytesTotal != BG_SIZE_UNKNOWN;
    const uint64_t total = knowsTotal ? progress.BytesTotal : expectedBytes_;

    monitor.bytesTotal = total;
    monitor.bytesDone = progress.BytesTransferred;
    monitor.filesTotal = progress.FilesTotal;
    monitor.filesDone = progress.FilesTransferred;
    log.info(L"Transferred ", progress.FilesTransferred, L" file(s), total ", progress.FilesTotal, L", ",
             progress.BytesTransferred, L" byte(s), total ", total);
}

/// Reports the error that the service has recorded for the job, and answers its code.
HRESULT ComJobBits::reportJobError()
{
    UniqueCom<IBackgroundCopyError> error;
    if (const HRESULT result = bitsJob_->GetError(error.put()); result != S_OK)
    {
        reportError(result);
        return result;
    }
    if (!error)
    {
        failLine(L"Unknown error");
        return S_OK;
    }

    BG_ERROR_CONTEXT context{};
    HRESULT code = S_OK;
    error->GetError(&context, &code);

    std::wstring remote;
    std::wstring local;
    if (UniqueCom<IBackgroundCopyFile> file; SUCCEEDED(error->GetFile(file.put())) && file)
    {
        local = AskText(file, &IBackgroundCopyFile::GetLocalName).value_or(localFilePath_);
        remote = AskText(file, &IBackgroundCopyFile::GetRemoteName).value_or(remoteFileUrl_);
    }

    std::wstring text = Concat(L"Remote file ", remote, L", local file ", local);
    for (const auto method :
         {&IBackgroundCopyError::GetErrorDescription, &IBackgroundCopyError::GetErrorContextDescription})
    {
        if (const std::optional<std::wstring> part = AskText(error, method, DWORD{LANG_NEUTRAL}))
            text += L' ' + *part;
    }
    failLine(ErrorNumber(code), L". ", text);
    return code;
}

void ComJobBits::reportError(HRESULT result)
{
    failLine(describeError(result));
}

/// The error line for a failed call on the job.
std::wstring ComJobBits::describeError(HRESULT result) const
{
    const std::optional<std::wstring> name = AskText(bitsJob_, &IBackgroundCopyJob::GetDisplayName);
    return Concat(name ? Concat(L" Job ", *name, L' ') : L"", GetResultText(result), ErrorNumber(result),
                  L". Remote path ", remoteFileUrl_, L" Local path ", localFilePath_);
}
