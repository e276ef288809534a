#pragma once

#include "jobs/transport/ComJob.h"

#include <functional>

/// What a protocol walk needs of the job that it walks for. Other threads steer the job and read its
/// description while the walk runs; these calls are where they meet, and each of them is safe against that.
class WalkListener
{
public:
    enum class Role
    {
        Transfer,
        /// A pause spoils the measurement anyway, so suspend and resume do not reach it; a cancel does.
        Measurement,
    };

    /// `transport` is at work until this is called with null, and the job's orders reach it meanwhile.
    virtual void transportAtWork(ComJob* transport, Role role) = 0;
    /// Sets the job's state unless it is cancelled. It waits while the job is suspended, so that the pause
    /// is not overwritten; call it with no lock held.
    virtual void enterState(JobState state) = 0;
    /// Changes the description's parameters or file list, which other threads read.
    virtual void changeDescription(const std::function<void(ComJobDescription&)>& change) = 0;
    /// The package downloads that run, this job included.
    virtual size_t countRunningPackageJobs() const = 0;

protected:
    ~WalkListener() = default;
};
