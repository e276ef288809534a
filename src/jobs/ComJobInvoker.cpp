#include "jobs/ComJobInvoker.h"

#include "foundation/files/Files.h"
#include "foundation/files/WriteLocalEntity.h"
#include "foundation/text/Text.h"
#include "jobs/ProtocolWalk.h"

namespace
{
int ThreadPriorityOf(int32_t priority)
{
    if (priority == JobPriority::Low)
        return THREAD_PRIORITY_LOWEST;
    return priority == JobPriority::High ? THREAD_PRIORITY_HIGHEST : THREAD_PRIORITY_NORMAL;
}

std::string AsUtf8(const std::wstring& text)
{
    std::string bytes(text.size() * 3, '\0');
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(static_cast<size_t>(size));
    return bytes;
}
} // namespace

ComJobInvoker::ComJobInvoker(const GUID& id, ComJobDescription description, int32_t priority)
    : jobId(id), description_(std::move(description)), priority_(priority)
{
}

bool ComJobInvoker::startThread(ComJobListener& listener)
{
    listener_ = &listener;
    monitor_.state = JobState::Running;
    monitor_.setDepotServer(description_.getServer());

    if (!thread_.start([this] { threadProc(); }))
        return Log.fail(L"Could not create the thread of job ", jobId, L". ", LastErrorText());

    Log.info(L"Job-Thread initialisiert");
    return true;
}

void ComJobInvoker::fail()
{
    const ScopedCriticalSection lock(lock_);
    monitor_.state = JobState::Failed;
    ended_ = true;
}

bool ComJobInvoker::cancel()
{
    const ScopedCriticalSection lock(lock_);
    if (ended_)
        return false;

    monitor_.state = JobState::Cancelled;
    control_.cancel();
    tellTransport(&ComJob::cancel);
    Log.info(L"Job ", jobId, L" cancelled");
    return true;
}

bool ComJobInvoker::suspend()
{
    const ScopedCriticalSection lock(lock_);
    // The worker may have moved on since the manager looked at the state.
    if (monitor_.state != JobState::Running)
        return false;

    const bool answer = currentRole_ == Role::Transfer && tellTransport(&ComJob::suspend);
    control_.suspend();
    monitor_.state = JobState::Suspended;
    Log.info(L"Job ", jobId, L" suspended");
    return answer;
}

bool ComJobInvoker::resume()
{
    const ScopedCriticalSection lock(lock_);
    const bool answer = currentRole_ == Role::Transfer && tellTransport(&ComJob::resume);
    monitor_.state = JobState::Running;
    Log.info(L"Job ", jobId, L" resumed");
    control_.resume();
    return answer;
}

bool ComJobInvoker::changeJobPriority(int32_t priority)
{
    priority_ = priority;
    if (!thread_.isStarted())
        return false;
    return SetThreadPriority(thread_.get(), ThreadPriorityOf(priority)) ||
           Log.fail(L"changeJobPriority failed Error: ", LastErrorText());
}

bool ComJobInvoker::isSameTask(const ComJobInvoker& other) const
{
    const ScopedCriticalSection lock(other.lock_);
    const ComJobDescription& mine = description_;
    const ComJobDescription& theirs = other.description_;
    const auto agreeOn = [&](auto... keys) {
        return ((mine.getParameter(keys) == theirs.getParameter(keys)) && ...);
    };

    if (mine.attachment != theirs.attachment)
        return false;
    // A remote file has no lock, so two jobs on it must never run together, whatever they do.
    if (mine.attachment.remoteFile)
        return true;
    if (mine.jobType == JobType::FilePermission)
    {
        return agreeOn(L"RemoteDirPackage", JobKey::SearchDir, JobKey::LocalFileName, JobKey::RemoteFileName,
                       JobKey::PermUsername, JobKey::PermDomainname);
    }

    if (mine.jobType != theirs.jobType || mine.kind != theirs.kind)
        return false;
    if (mine.jobType == JobType::ServerCheck)
        return mine.getCredentials() == theirs.getCredentials();
    return agreeOn(JobKey::LocalDir, JobKey::LocalFileName) &&
           (mine.jobType != JobType::Package || agreeOn(JobKey::PackagePath));
}

bool ComJobInvoker::worksRemotely() const
{
    const ScopedCriticalSection lock(lock_);
    return description_.getNumber(JobKey::Location) == static_cast<int64_t>(JobLocation::Remote);
}

void ComJobInvoker::threadProc()
{
    mayStart_.wait();

    bool succeeded = false;
    if (control_.waitWhileSuspended())
    {
        Log.guard([&] {
            ProtocolWalk walk({jobId, description_, monitor_, control_}, *this);
            succeeded = writeMessageFile() && walk.run();
        });
        finish(succeeded);
    }
    else
    {
        // Hosts know a job that was cancelled before its walk began as a failed one.
        fail();
    }

    Log.guard([this] {
        if (description_.message)
            RemoveFile(description_.getLocalFilePath());
        fillResultPath();
    });
    listener_->jobFinished(*this);
}

void ComJobInvoker::transportAtWork(ComJob* transport, Role role)
{
    const ScopedCriticalSection lock(lock_);
    currentJob_ = transport;
    currentRole_ = role;
}

void ComJobInvoker::enterState(JobState state)
{
    setState(state, false);
}

void ComJobInvoker::changeDescription(const std::function<void(ComJobDescription&)>& change)
{
    const ScopedCriticalSection lock(lock_);
    change(description_);
}

size_t ComJobInvoker::countRunningPackageJobs() const
{
    return listener_->countRunningPackageJobs();
}

void ComJobInvoker::finish(bool succeeded)
{
    setState(succeeded ? JobState::Succeeded : JobState::Failed, true);
}

void ComJobInvoker::setState(JobState state, bool ending)
{
    // Were the suspended state overwritten, the job could never be resumed.
    while (control_.waitWhileSuspended())
    {
        const ScopedCriticalSection lock(lock_);
        if (control_.isActive() && !control_.isSuspended())
        {
            monitor_.state = state;
            // In the same hold, so that a cancel after the last state finds the job ended and the host hears
            // that state.
            ended_ = ending;
            return;
        }
    }

    if (!ending)
        return;
    const ScopedCriticalSection lock(lock_);
    ended_ = true;
}

bool ComJobInvoker::tellTransport(bool (ComJob::*order)())
{
    bool answer = false;
    Log.guard([&] { answer = currentJob_ && (currentJob_->*order)(); });
    return answer;
}

bool ComJobInvoker::writeMessageFile() const
{
    return !description_.message ||
           WriteLocalEntity::WriteWholeFile(description_.getLocalFilePath(), AsUtf8(*description_.message),
                                            std::nullopt);
}

void ComJobInvoker::fillResultPath()
{
    if (monitor_.state == JobState::Succeeded || description_.kind != JobKind::Single)
        return;

    // The host can go on with the copy that it has.
    const std::wstring path = description_.getLocalFilePath();
    if (PathExists(path))
        monitor_.setResultPath(path);
}
