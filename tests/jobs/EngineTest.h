#pragma once

#include "foundation/config/TransportConfig.h"
#include "jobs/ComJobManager.h"
#include "jobs/SynchronousJob.h"
#include "jobs/factory/ComJobFactory.h"
#include "support/Notifications.h"
#include "support/UnitTest.h"
#include "support/Waiting.h"

/// A transport that does what the test's script says. The base's steps are public for the script to use.
class ScriptedTransport : public ComJob
{
public:
    ScriptedTransport(Protocol kind, const JobContext& context)
        : ComJob(context, L"Job Scripted"), protocol(kind)
    {
    }

    bool run() override;
    bool listFiles(FileList& list) override;
    bool cancel() override;

    /// Works until the job is cancelled, and fails.
    bool runUntilCancelled() const { return !control.cancelled().wait(Patience); }

    using ComJob::control;
    using ComJob::deleteLocalFilesNotOnServer;
    using ComJob::description;
    using ComJob::lookUpEachFile;
    using ComJob::monitor;
    using ComJob::Presence;
    using ComJob::reserveDiskSpace;
    using ComJob::scanLocalDir;

    const Protocol protocol;
};

/// The job engine with one SMB entry, whose transport succeeds at once unless the test changes the script.
class EngineTest : public UnitTest
{
public:
    std::function<void()> onCreate = [] {};
    std::function<bool(ScriptedTransport&)> onRun = [](auto&) { return true; };
    std::function<bool(ScriptedTransport&, FileList&)> onList = [](auto&, auto&) { return false; };

protected:
    EngineTest();
    ~EngineTest() override;
    void TearDown() override;

    static void configure(const std::function<void(TransportSettings&)>& change);
    static void useProtocols(const std::vector<std::wstring>& types);
    void limitJobs(int32_t maxRunningJobs, int32_t minBandwidth = 0);

    static PackageJobRequest packageRequest(const wchar_t* path, int32_t priority = 2);
    static JobPtr packageJob(const wchar_t* path = L"app", int32_t priority = 2);
    static JobPtr ddsJob();
    /// Adds a job that deletes itself, and answers its id.
    GUID add(JobPtr job);
    int32_t stateOf(const GUID& id) const;

    /// What the transports were asked to do since the last call, such as "run SMB" or "list FTP".
    std::vector<std::wstring> takeCalls();

    ComJobManager& manager = ComJobManager::getInstance();
    Notifications notifications;
    const Folder cache = scratch / L"Cache";
};
