#pragma once

#include "foundation/system/CriticalSection.h"
#include "jobs/JobTypes.h"

#include <atomic>
#include <string>

/// The status of one job. Its worker writes it while any thread reads it.
class ComJobMonitor
{
public:
    ComJobMonitor() { reset(); }

    /// Makes room for the next attempt. The state and the error code stay.
    void reset();

    void setMessage(const std::wstring& text) { set(message_, text); }
    void setResultPath(const std::wstring& text) { set(resultPath_, text); }
    void setProtocol(const std::wstring& text) { set(protocol_, text); }
    void setDepotServer(const std::wstring& text) { set(depotServer_, text); }

    void fillStatus(JobStatusInfo& status) const;

    /// Only the job itself changes its state; a transport never does.
    std::atomic<JobState> state = JobState::Queued;
    std::atomic<JobErrorCode> errorCode = JobErrorCode::None;
    std::atomic<uint32_t> filesTotal = 0;
    std::atomic<uint32_t> filesDone = 0;
    std::atomic<uint64_t> bytesTotal = 0;
    std::atomic<uint64_t> bytesDone = 0;

private:
    void set(std::wstring& field, const std::wstring& text);

    mutable CriticalSection lock_;
    std::wstring message_;
    std::wstring resultPath_;
    std::wstring protocol_;
    std::wstring depotServer_;
};
