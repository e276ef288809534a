#pragma once

#include "inet/bits/Com.h"

#include <bits.h>

/// The way to the Background Intelligent Transfer Service for one operation of one thread. The jobs that it
/// creates outlive it.
class BitsJobManager
{
public:
    /// Puts the thread into the multithreaded apartment for good. The first call of the process clears the
    /// service's queue of what earlier runs left there, and no call returns before that is over.
    [[nodiscard]] bool Connect();

    /// The new job is empty and suspended. These connect when that has not been done.
    [[nodiscard]] bool CreateDownloadJob(UniqueCom<IBackgroundCopyJob>& job);
    [[nodiscard]] bool CreateUploadJob(UniqueCom<IBackgroundCopyJob>& job);

    /// Why the last failed call failed.
    const std::wstring& GetLastErrorText() const { return errorText_; }

private:
    bool CreateManager();
    bool CreateJob(BG_JOB_TYPE type, UniqueCom<IBackgroundCopyJob>& job);
    void CleanUpJobs();
    void CleanUpJob(IBackgroundCopyJob& job);
    /// Keeps and traces the text of a failed call, and answers false.
    bool ReportError(HRESULT result);

    UniqueCom<IBackgroundCopyManager> manager_;
    std::wstring errorText_;
};
