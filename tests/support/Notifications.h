#pragma once

#include "DorAgentComDll.h"

#include <functional>
#include <vector>

GUID NewGuid();

struct Notification
{
    GUID jobId;
    JobStatusInfo status;
    int32_t userData;
};

/// Keeps what the JobNotifyCallback receives.
class Notifications
{
public:
    static void record(const GUID* jobId, int32_t state, const JobStatusInfo* status, int32_t userData);

    /// Runs inside the callback, after the notification is recorded. Set it before jobs start.
    void onEach(std::function<void(const Notification&)> action);

    std::vector<Notification> all() const;
    std::vector<int32_t> statesOf(const GUID& jobId) const;
    bool hasEnded(const GUID& jobId) const { return statesOf(jobId).size() >= 2; }

    /// The status of the job's end notification. Throws when none comes.
    JobStatusInfo waitForEnd(const GUID& jobId) const;
};
