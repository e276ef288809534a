#pragma once

#include "foundation/Tracer.h"
#include "foundation/files/WriteLocalEntity.h"
#include "foundation/time/TransferThrottle.h"
#include "jobs/ComJobDescription.h"
#include "jobs/ComJobMonitor.h"
#include "jobs/JobControl.h"
#include "jobs/Protocol.h"

#include <functional>
#include <memory>

/// What a job lends to its transport for one attempt. The transport works on the job's worker thread without
/// the job's lock, so of the description it writes only what no other thread reads until the worker has
/// ended: `data`, which the job manager hands to a synchronous caller after it has joined the worker,
/// `packageItemsFound`, which the job manager reads on the worker's thread once the walk is over, and the
/// records behind `attachment`, whose caller waits for the job and whose remote file no second job may use
/// meanwhile. It leaves the parameters and the file list, which other threads read under the job's lock, and
/// the remote file's handle id, which the job manager reads under its own, as they are.
struct JobContext
{
    const GUID& jobId;
    ComJobDescription& description;
    ComJobMonitor& monitor;
    const JobControl& control;
};

/// A transport: one attempt to carry a job over one protocol entry. The job's worker makes it, calls run() or
/// listFiles() once and destroys it.
class ComJob
{
public:
    ComJob(const ComJob&) = delete;
    ComJob& operator=(const ComJob&) = delete;
    /// Gives back the disk space that the attempt reserved.
    virtual ~ComJob();

    virtual bool run() = 0;
    /// The depot's files of this job, for a protocol that cannot list them. False when not offered.
    virtual bool listFiles(FileList& /*list*/) { return false; }

    // These three come on another thread while run() may be at work. A transport needs them only for what
    // goes on outside its worker, or to end a call in which the worker is blocked.
    virtual bool suspend() { return true; }
    virtual bool resume() { return true; }
    virtual bool cancel() { return true; }

    std::wstring lastError;
    FailureClass failureClass = FailureClass::None;
    /// The rate that the last transfer showed.
    double bandwidthKbits = 0;

protected:
    /// `component` is the static name in the transport's trace lines.
    ComJob(const JobContext& context, std::wstring_view component);

    /// Traces an error, keeps its text and answers false.
    bool fail(const auto&... parts)
    {
        const DWORD error = GetLastError();
        lastError = Concat(parts...);
        SetLastError(error);
        return log.fail(lastError);
    }

    /// False once the job is cancelled.
    bool running() const { return control.isActive(); }

    /// For a question about a file that the depot has not answered, unlike its word that it has no such file:
    /// the job ends as after a failed connection, so that the next protocol asks and a host does not take the
    /// end for the depot's no. A cancelled job keeps its code.
    void noteUnansweredQuestion()
    {
        if (running())
            monitor.errorCode = JobErrorCode::Unreachable;
    }

    /// The throttle that the job asks for. It never pauses when the job asks for none.
    TransferThrottle makeThrottle() const;

    /// Appends the tree below a local or UNC folder. A subfolder is listed itself, with a closing backslash,
    /// only when no file lies directly in it. False when the listing is incomplete for any reason.
    bool scanLocalDir(const std::wstring& folder, FileList& list) const;

    /// The step before any entry of a depot's list is written: it refuses a list with a name that leads out
    /// of the job's folder, and reserves the bytes that are missing there until the attempt ends. A package
    /// download then notes the package's items, so that it fails when one of them is deleted meanwhile.
    bool reserveDiskSpace(const FileList& list);

    /// Call it before anything changes a file below the job's local folder. A package then leaves the cache,
    /// so that a download that fails or is killed midway leaves none that passes for current; the job
    /// catalogues it again when it succeeds. False, with the reason kept, when it could not leave: then
    /// nothing may change.
    [[nodiscard]] bool aboutToChangeLocalFiles();
    /// The same, for a writer to ask before it puts a file in place.
    WriteLocalEntity::BeforeReplace beforeReplace()
    {
        return [this] { return aboutToChangeLocalFiles(); };
    }
    /// For an attempt that in the end changed nothing below the job's local folder: what
    /// aboutToChangeLocalFiles() withdrew passes for current again, and its next call withdraws anew.
    void changedNothingAfterAll();

    enum class OnCancel
    {
        Stop,
        Finish,
    };

    /// Sorts the list, and deletes what the job's local folder holds beyond it. It follows no link, and
    /// deletes nothing for a list that reserveDiskSpace() would refuse or a package that cannot leave the
    /// cache. A cancel ends it early, unless `onCancel` says to finish. False, with the reason kept, when the
    /// local folder could not be listed whole, the package could not leave the cache, or a cancel ended it.
    [[nodiscard]] bool deleteLocalFilesNotOnServer(FileList& serverList, OnCancel onCancel = OnCancel::Stop);

    /// Creates the folder of a list entry below the job's local folder.
    bool createListedDirectory(const FileListEntry& entry);

    /// For a file that the depot has said it lacks: deletes the local one when the job asks for that.
    void deleteIfNotExist(const std::wstring& localPath) const;

    enum class Presence
    {
        Found,
        Missing,
        Unknown, ///< The depot gave no answer.
    };

    /// Answers the host's file-exists list and counts the entries that it looks up. It fails at the first
    /// entry without an answer, so that a lost depot does not pass for missing files.
    bool lookUpEachFile(const std::function<Presence(const std::wstring& name)>& lookUp);

    const GUID& jobId;
    ComJobDescription& description;
    ComJobMonitor& monitor;
    const JobControl& control;
    const Tracer log;

private:
    bool spaceReserved_ = false;
    bool packageWithdrawn_ = false;
    std::vector<GUID> withdrawnItems_;
};

/// Makes the transport of a protocol; null when it has none. It is defined above the layers of the transports
/// and bound at link time, because a server check can run before the library is initialised.
std::unique_ptr<ComJob> CreateTransport(Protocol protocol, const JobContext& context);

/// False, with an error line, when a name of a depot's list would lead out of the local folder.
bool CheckListedNames(const FileList& list);
