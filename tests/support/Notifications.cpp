#include "support/Notifications.h"

#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <rpc.h>

#include <mutex>
#include <stdexcept>

namespace
{
std::mutex mutex;
std::vector<Notification> recorded;
std::function<void(const Notification&)> actionForEach;
} // namespace

GUID NewGuid()
{
    GUID id{};
    UuidCreate(&id);
    return id;
}

void Notifications::record(const GUID* jobId, int32_t state, const JobStatusInfo* status, int32_t userData)
{
    EXPECT_EQ(state, status->state);
    const Notification notification{*jobId, *status, userData};
    {
        const std::lock_guard lock(mutex);
        recorded.push_back(notification);
    }
    if (actionForEach)
        actionForEach(notification);
}

void Notifications::onEach(std::function<void(const Notification&)> action)
{
    actionForEach = std::move(action);
}

std::vector<Notification> Notifications::all() const
{
    const std::lock_guard lock(mutex);
    return recorded;
}

std::vector<int32_t> Notifications::statesOf(const GUID& jobId) const
{
    const std::lock_guard lock(mutex);
    std::vector<int32_t> states;
    for (const Notification& notification : recorded)
    {
        if (notification.jobId == jobId)
            states.push_back(notification.status.state);
    }
    return states;
}

JobStatusInfo Notifications::waitForEnd(const GUID& jobId) const
{
    if (!Eventually([&] { return hasEnded(jobId); }))
        throw std::runtime_error("The job did not end");

    const std::lock_guard lock(mutex);
    return std::find_if(recorded.rbegin(), recorded.rend(), [&](auto& each) { return each.jobId == jobId; })
        ->status;
}
