#include "inet/bits/ComJobBits.h"

#include "foundation/system/ScopeExit.h"

namespace
{
/// The service answers an order that it carried out with S_OK or another success code.
std::optional<std::wstring> FailureOf(const wchar_t* order, HRESULT result)
{
    if (SUCCEEDED(result))
        return std::nullopt;
    return Concat(order, L" failed ", GetResultText(result));
}
} // namespace

bool ComJobBits::connect(BitsJobManager& manager)
{
    return manager.Connect() ||
           failLine(L"BackgroundCopyManager initialization failed ", manager.GetLastErrorText());
}

/// Takes one job through the service, and leaves nothing of it in the queue.
ComJobBits::Outcome ComJobBits::transfer(BitsJobManager& manager, Direction direction,
                                         const std::function<HRESULT()>& addFiles)
{
    jobError_ = S_OK;
    if (!control.waitWhileSuspended())
        return Outcome::NotQueued;

    UniqueCom<IBackgroundCopyJob> job;
    if (!(direction == Direction::Upload ? manager.CreateUploadJob(job) : manager.CreateDownloadJob(job)))
    {
        failLine(L"error creating download Bits Job ", manager.GetLastErrorText());
        return Outcome::NotQueued;
    }

    const auto swapCurrent = [&] {
        const ScopedCriticalSection lock(lock_);
        std::swap(bitsJob_, job);
    };
    swapCurrent();
    const ScopeExit withdraw(swapCurrent);
    ScopeExit abandon([this] { bitsJob_->Cancel(); });

    if (const HRESULT result = addFiles(); FAILED(result))
    {
        reportError(result);
        return Outcome::NotQueued;
    }
    if (!startJob())
        return Outcome::Failed;

    const bool transferred = waitForJob();
    abandon.dismiss();
    return transferred ? Outcome::Transferred : Outcome::Failed;
}

bool ComJobBits::startJob()
{
    Failure failure;
    {
        const ScopedCriticalSection lock(lock_);
        if (!heldByHost_)
            failure = resumeWithCredentials();
    }
    return !failure || failLine(*failure);
}

/// Has the service try again at once.
void ComJobBits::restartJob()
{
    const ScopedCriticalSection lock(lock_);
    if (heldByHost_)
        return;

    bitsJob_->Suspend();
    bitsJob_->Resume();
}

ComJobBits::Failure ComJobBits::resumeWithCredentials() const
{
    if (const HRESULT result = applyCredentials(); FAILED(result))
        return describeError(result);
    return FailureOf(L"Resume", bitsJob_->Resume());
}

HRESULT ComJobBits::applyCredentials() const
{
    ServerCredentials account = description.getCredentials();
    if (account.user.empty())
        return S_OK;

    UniqueCom<IBackgroundCopyJob2> job;
    HRESULT result = bitsJob_->QueryInterface(IID_PPV_ARGS(job.put()));
    if (FAILED(result))
        return result;

    // The service takes the strongest scheme that the server offers.
    for (const BG_AUTH_SCHEME scheme : {BG_AUTH_SCHEME_BASIC, BG_AUTH_SCHEME_DIGEST, BG_AUTH_SCHEME_NTLM,
                                        BG_AUTH_SCHEME_NEGOTIATE, BG_AUTH_SCHEME_PASSPORT})
    {
        BG_AUTH_CREDENTIALS credentials{
            BG_AUTH_TARGET_SERVER, scheme, {{account.user.data(), account.password.data()}}};
        result = job->SetCredentials(&credentials);
    }
    return result;
}

bool ComJobBits::suspend()
{
    if (!passOn(L"Suspend", true, [this] { return FailureOf(L"Suspend", bitsJob_->Suspend()); }))
        return false;

    log.info(L"Job suspended");
    return true;
}

bool ComJobBits::resume()
{
    return passOn(L"Resume", false, [this] { return resumeWithCredentials(); });
}

bool ComJobBits::cancel()
{
    const ScopeExit tellWorker([this] { cancelPassedOn_.set(); });
    if (!passOn(L"Cancel", true, [this] { return FailureOf(L"Cancel", bitsJob_->Cancel()); }))
        return false;

    log.info(L"Job cancelled");
    return true;
}

/// Makes the call of a host's order in the worker's apartment. `holds` is whether the job is to stand still
/// from now on.
bool ComJobBits::passOn(const wchar_t* order, bool holds, const std::function<Failure()>& call)
{
    Failure failure;
    {
        const ScopedCriticalSection lock(lock_);
        heldByHost_ = holds;
        if (!bitsJob_)
            failure = Concat(order, L" failed cause job object is NULL");
        else if (const HRESULT result = RunInMultithreadedApartment([&] { failure = call(); });
                 FAILED(result))
            failure = FailureOf(order, result);
    }
    // The last error text belongs to the worker, which may be writing it now.
    return !failure || log.fail(*failure, L'\n');
}
