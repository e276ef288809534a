#pragma once

#include "jobs/WalkListener.h"

#include <optional>
#include <vector>

/// The worker's search for a protocol that carries its job: it tries the configured entries in the order for
/// the job type, lets another protocol list the files for one that cannot, and keeps a package download off a
/// line that is too slow. It lives on the worker thread for one run, and changes what other threads see of
/// the job only through its listener. The transports that it makes write the few fields that JobContext
/// names, which no other thread reads while the walk runs.
class ProtocolWalk
{
public:
    ProtocolWalk(const JobContext& job, WalkListener& listener);

    /// True once one entry has carried the job.
    bool run();

private:
    using Role = WalkListener::Role;

    enum class Attempt
    {
        Skipped, ///< The entry cannot carry the job.
        Resting, ///< The entry's protocol found no connection a moment ago.
        Failed,
        Succeeded,
    };

    static constexpr Tracer Log{L"Job Invoker"};

    void setThrottling();
    std::vector<ProtoConfig> orderedProtocols() const;
    Attempt tryProtocol(const ProtoConfig& entry, const std::vector<ProtoConfig>& entries);
    bool isTaskSupported(Protocol protocol) const;
    bool runProtocol(Protocol protocol);
    bool runWithHelper(Protocol protocol);
    std::optional<FileList> collectFilesWithHelper();
    bool useTransport(Protocol protocol, ComJobDescription& description, Role role,
                      const std::function<bool(ComJob&)>& work);

    // The bandwidth check of package downloads.
    /// None when the entry has no protocol to measure the line with.
    std::optional<bool> mayDownloadPackage(const ProtoConfig& entry, const std::vector<ProtoConfig>& entries);
    bool checkBandwidth(const ProtoConfig& entry);
    int32_t requiredBandwidth() const;
    double measureBandwidth(const ProtoConfig& entry);
    std::optional<double> measureOnce(const ProtoConfig& entry, bool high);

    const GUID& jobId_;
    /// Other threads read its parameters and file list, so these change only through the listener.
    const ComJobDescription& description_;
    /// The same description, which the walk lends to its transports and never writes itself.
    ComJobDescription& lentDescription_;
    ComJobMonitor& monitor_;
    const JobControl& control_;
    WalkListener& listener_;
};
