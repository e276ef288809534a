#pragma once

#include "support/ImportReplacement.h"

#include <objbase.h>

#include <bits.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

/// Stands in for the transfer service, for what Wine's lacks: uploads, suspending, transient errors and calls
/// that fail. It moves no data. Like the real one's, its jobs refuse calls from another apartment.
/// Set it up before the code under test runs.
class ScriptedBits
{
public:
    /// What a job shows from one query of its state to the next.
    struct Poll
    {
        BG_JOB_STATE state;
        HRESULT error = S_OK;
        BG_JOB_PROGRESS progress{};
    };

    ScriptedBits();
    /// Fails the test when an object has not been released.
    ~ScriptedBits();

    /// Shared by the jobs that are created. The last one repeats.
    void script(std::deque<Poll> polls);
    size_t pollCount() const { return pollCount_; }

    /// The calls that change something, each as its method and arguments with blanks between them.
    std::vector<std::wstring> calls() const;
    /// Those of Suspend, Resume, Cancel and Complete in one text.
    std::wstring orders() const;

    /// The jobs that are in the queue at the start. A call on one of them has its name as the argument.
    std::vector<std::pair<std::wstring, BG_JOB_STATE>> leftovers;
    /// The result of every call of a method, in place of S_OK. CoCreateInstance counts as one.
    std::map<std::wstring, HRESULT> results;
    /// Runs at the start of each call, with its method.
    std::function<void(const std::wstring&)> beforeCall = [](const std::wstring&) {};

private:
    class Manager;
    class Queue;
    class Job;

    HRESULT answer(const std::wstring& method);
    HRESULT record(const std::wstring& method, const std::wstring& arguments = L"");
    Poll nextPoll();

    mutable std::mutex mutex_;
    std::deque<Poll> polls_{{BG_JOB_STATE_TRANSFERRED}};
    std::atomic<size_t> pollCount_ = 0;
    std::vector<std::wstring> calls_;
    ImportReplacement creation_;
};
