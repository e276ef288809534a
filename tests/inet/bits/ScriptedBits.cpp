/*
 * Plays the background transfer service in memory. The constructor replaces CoCreateInstance, so
 * the code under test gets a Manager, and from it new Jobs or a Queue of leftovers, all of which
 * refer back to one ScriptedBits. Calls that a test can make fail ask answer() for their result;
 * record() also logs them with their arguments, and GetState takes the next scripted poll. A mutex
 * guards the log and the polls, while beforeCall and results are read without it and so have to be
 * set before a worker uses the service.
 */
#include "ScriptedBits.h"

#include "foundation/text/Concat.h"
#include "support/BitsStandIn.h"

#include <gtest/gtest.h>

namespace
{
// Allocates with CoTaskMemAlloc because COM makes the caller free such strings with CoTaskMemFree.
// The + 1 covers the terminating null, so BitsJob0 takes 9 characters.
HRESULT HandOut(const std::wstring& text, LPWSTR* copy)
{
    *copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::copy_n(text.c_str(), text.size() + 1, *copy);
    return S_OK;
}

// A failed query counts as no. The qualifier is not looked at, so a thread that belongs to the
// multithreaded apartment only implicitly passes too.
bool IsInMultithreadedApartment()
{
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    return SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && type == APTTYPE_MTA;
}

class FailedFile : public ComObject<IBackgroundCopyFile>
{
public:
    HRESULT GetRemoteName(LPWSTR* name) override { return HandOut(L"<remote>", name); }
    HRESULT GetLocalName(LPWSTR* name) override { return HandOut(L"<local>", name); }
    NOT_USED(GetProgress, BG_FILE_PROGRESS*)
};

class JobError : public ComObject<IBackgroundCopyError>
{
public:
    explicit JobError(HRESULT code) : code_(code) {}

    HRESULT GetError(BG_ERROR_CONTEXT* context, HRESULT* code) override
    {
        *context = BG_ERROR_CONTEXT_REMOTE_FILE;
        *code = code_;
        return S_OK;
    }
    HRESULT GetFile(IBackgroundCopyFile** file) override
    {
        *file = new FailedFile;
        return S_OK;
    }
    HRESULT GetErrorDescription(DWORD, LPWSTR* text) override { return HandOut(L"<what>", text); }
    HRESULT GetErrorContextDescription(DWORD, LPWSTR* text) override { return HandOut(L"<where>", text); }
    NOT_USED(GetProtocol, LPWSTR*)

private:
    const HRESULT code_;
};
} // namespace

class ScriptedBits::Job : public BitsJobStandIn
{
public:
    Job(ScriptedBits& service, std::wstring name, std::optional<BG_JOB_STATE> leftIn = std::nullopt)
        : service_(service), name_(std::move(name)), leftIn_(leftIn)
    {
    }

    HRESULT QueryInterface(REFIID id, void** object) override
    {
        // Not recorded, so interface queries do not show up in the expected calls, though a test
        // can make them fail.
        const HRESULT result = service_.answer(L"QueryInterface");
        return FAILED(result) ? result : BitsJobStandIn::QueryInterface(id, object);
    }

    HRESULT AddFile(LPCWSTR remote, LPCWSTR local) override
    {
        return service_.record(L"AddFile", Concat(remote, L' ', local));
    }
    HRESULT AddFileSet(ULONG count, BG_FILE_INFO* files) override
    {
        std::wstring names;
        for (ULONG index = 0; index < count; ++index)
            names += Concat(index ? L" " : L"", files[index].RemoteName, L' ', files[index].LocalName);
        return service_.record(L"AddFileSet", names);
    }
    HRESULT SetMinimumRetryDelay(ULONG seconds) override
    {
        return service_.record(L"SetMinimumRetryDelay", Concat(seconds));
    }
    HRESULT SetCredentials(BG_AUTH_CREDENTIALS* given) override
    {
        const BG_BASIC_CREDENTIALS& account = given->Credentials.Basic;
        return service_.record(L"SetCredentials", Concat(given->Target, L' ', given->Scheme, L' ',
                                                         account.UserName, L' ', account.Password));
    }

    HRESULT Suspend() override { return order(L"Suspend"); }
    HRESULT Resume() override { return order(L"Resume"); }
    HRESULT Cancel() override { return order(L"Cancel"); }
    HRESULT Complete() override { return order(L"Complete"); }

    HRESULT GetDisplayName(LPWSTR* name) override { return HandOut(name_, name); }
    HRESULT GetState(BG_JOB_STATE* state) override
    {
        const HRESULT result = service_.answer(L"GetState");
        // Kept for GetProgress and GetError, which then describe the same moment. A leftover stays
        // in its state and takes no poll from the script; a failing GetState on a new job does
        // take one.
        poll_ = leftIn_ ? Poll{*leftIn_} : service_.nextPoll();
        *state = poll_.state;
        return result;
    }
    HRESULT GetProgress(BG_JOB_PROGRESS* progress) override
    {
        *progress = poll_.progress;
        return S_OK;
    }
    HRESULT GetError(IBackgroundCopyError** error) override
    {
        // This is the 8020000f that tests expect in the trace when a call fails while the poll
        // shows no error.
        if (poll_.error == S_OK)
            return BG_E_ERROR_INFORMATION_UNAVAILABLE;
        *error = new JobError(poll_.error);
        return S_OK;
    }

private:
    // Only leftovers carry their name, as in Cancel BitsJob3. orders() drops entries with a blank,
    // so the cleanup does not mix with the orders to the job under test.
    HRESULT order(const wchar_t* method) { return service_.record(method, leftIn_ ? name_ : L""); }

    ScriptedBits& service_;
    const std::wstring name_;
    const std::optional<BG_JOB_STATE> leftIn_;
    Poll poll_{BG_JOB_STATE_SUSPENDED};
};

class ScriptedBits::Queue : public ComObject<IEnumBackgroundCopyJobs>
{
public:
    explicit Queue(ScriptedBits& service) : service_(service) {}

    HRESULT GetCount(ULONG* count) override
    {
        *count = static_cast<ULONG>(service_.leftovers.size());
        return S_OK;
    }
    HRESULT Next(ULONG, IBackgroundCopyJob** job, ULONG*) override
    {
        // Any other result, S_FALSE included, returns without setting the job pointer.
        if (const HRESULT result = service_.answer(L"Next"); result != S_OK)
            return result;

        // Hands out one job per call, whatever number was asked for; at() throws when the caller
        // goes beyond GetCount.
        const auto& [name, state] = service_.leftovers.at(next_++);
        *job = new Job(service_, name, state);
        return S_OK;
    }

    NOT_USED(Skip, ULONG)
    NOT_USED(Reset)
    NOT_USED(Clone, IEnumBackgroundCopyJobs**)

private:
    ScriptedBits& service_;
    size_t next_ = 0;
};

class ScriptedBits::Manager : public BitsManagerStandIn
{
public:
    explicit Manager(ScriptedBits& service) : service_(service) {}

    HRESULT CreateJob(LPCWSTR name, BG_JOB_TYPE type, GUID*, IBackgroundCopyJob** job) override
    {
        // Recorded even when it fails, with the type as a number: 0 for a download, 1 for an
        // upload.
        const HRESULT result = service_.record(L"CreateJob", Concat(name, L' ', type));
        *job = SUCCEEDED(result) ? new Job(service_, name) : nullptr;
        return result;
    }
    HRESULT EnumJobs(DWORD flags, IEnumBackgroundCopyJobs** queue) override
    {
        EXPECT_EQ(flags, DWORD{BG_JOB_ENUM_ALL_USERS});
        const HRESULT result = service_.answer(L"EnumJobs");
        *queue = SUCCEEDED(result) ? new Queue(service_) : nullptr;
        return result;
    }

private:
    ScriptedBits& service_;
};

ScriptedBits::ScriptedBits()
    : creation_(
          REPLACE_IMPORT(CoCreateInstance, [this](auto, REFCLSID, IUnknown*, DWORD, REFIID, void** object) {
              const HRESULT result = answer(L"CoCreateInstance");
              *object = SUCCEEDED(result) ? new Manager(*this) : nullptr;
              return result;
          }))
{
}

ScriptedBits::~ScriptedBits()
{
    // An interface that was not released shows up here, so the service has to outlive the objects
    // that use it.
    EXPECT_EQ(LiveComObjects, 0);
}

void ScriptedBits::script(std::deque<Poll> polls)
{
    const std::lock_guard lock(mutex_);
    polls_ = std::move(polls);
}

std::vector<std::wstring> ScriptedBits::calls() const
{
    const std::lock_guard lock(mutex_);
    return calls_;
}

std::wstring ScriptedBits::orders() const
{
    std::wstring text;
    for (const std::wstring& call : calls())
    {
        // A blank separates method and arguments, so CreateJob BitsJob0 0 is left out and Resume
        // stays.
        if (call.find(L' ') == call.npos)
            text += (text.empty() ? L"" : L" ") + call;
    }
    return text;
}

HRESULT ScriptedBits::answer(const std::wstring& method)
{
    // Runs before any lock is taken, so a hook can block the worker here while the test still
    // reads calls() and orders().
    beforeCall(method);
    // Refuses callers from a single-threaded apartment, so an order that was not handed over to
    // the right apartment fails.
    if (!IsInMultithreadedApartment())
        return RPC_E_WRONG_THREAD;
    return results.contains(method) ? results.at(method) : S_OK;
}

HRESULT ScriptedBits::record(const std::wstring& method, const std::wstring& arguments)
{
    const HRESULT result = answer(method);
    const std::lock_guard lock(mutex_);
    calls_.push_back(arguments.empty() ? method : method + L' ' + arguments);
    return result;
}

ScriptedBits::Poll ScriptedBits::nextPoll()
{
    const std::lock_guard lock(mutex_);
    const Poll poll = polls_.front();
    // The last poll stays and repeats: a script of one Transferring goes on until the job is
    // cancelled. A script needs at least one poll, because front() must not meet an empty queue.
    if (polls_.size() > 1)
        polls_.pop_front();
    ++pollCount_;
    return poll;
}
