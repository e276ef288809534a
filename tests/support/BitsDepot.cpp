#include "support/BitsDepot.h"

#include "support/BitsStandIn.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <span>

namespace
{
class MendedJob : public BitsJobStandIn
{
public:
    MendedJob(IBackgroundCopyJob* real, Line& line) : line_(line)
    {
        real->QueryInterface(IID_PPV_ARGS(&real_));
        real->Release();
    }
    ~MendedJob() override { real_->Release(); }

    HRESULT AddFile(LPCWSTR remote, LPCWSTR local) override
    {
        targets_.emplace_back(local);
        return real_->AddFile(remote, local);
    }
    HRESULT AddFileSet(ULONG count, BG_FILE_INFO* files) override
    {
        for (const BG_FILE_INFO& file : std::span(files, count))
            targets_.emplace_back(file.LocalName);
        return real_->AddFileSet(count, files);
    }
    HRESULT Cancel() override
    {
        // Wine's service breaks down for good soon after a job was cancelled while it read. So the read ends
        // first: a trickling line carries the rest at once, and the job is cancelled with its data in.
        if (line_.isTrickling())
            line_.recover();
        EXPECT_TRUE(Eventually([this] {
            BG_JOB_STATE state{};
            return FAILED(real_->GetState(&state)) ||
                   (state != BG_JOB_STATE_CONNECTING && state != BG_JOB_STATE_TRANSFERRING);
        }));

        // A file that is open cannot be deleted.
        std::vector<UniqueHandle> kept;
        kept.reserve(targets_.size());
        for (const std::wstring& path : targets_)
            kept.emplace_back(
                CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        return real_->Cancel();
    }
    HRESULT GetState(BG_JOB_STATE* state) override
    {
        const HRESULT result = real_->GetState(state);
        if (*state == BG_JOB_STATE_TRANSFERRED && line_.isBroken())
            *state = BG_JOB_STATE_TRANSIENT_ERROR;
        return result;
    }

    HRESULT Suspend() override { return real_->Suspend(); }
    HRESULT Resume() override { return real_->Resume(); }
    HRESULT Complete() override { return real_->Complete(); }
    HRESULT GetProgress(BG_JOB_PROGRESS* progress) override { return real_->GetProgress(progress); }
    HRESULT GetError(IBackgroundCopyError** error) override { return real_->GetError(error); }
    HRESULT GetDisplayName(LPWSTR* name) override { return real_->GetDisplayName(name); }
    HRESULT SetMinimumRetryDelay(ULONG seconds) override { return real_->SetMinimumRetryDelay(seconds); }
    HRESULT SetCredentials(BG_AUTH_CREDENTIALS* account) override { return real_->SetCredentials(account); }

private:
    IBackgroundCopyJob2* real_ = nullptr;
    Line& line_;
    std::vector<std::wstring> targets_;
};

class MendedManager : public BitsManagerStandIn
{
public:
    MendedManager(IBackgroundCopyManager* real, BitsDepot& depot) : real_(real), depot_(depot) {}
    ~MendedManager() override { real_->Release(); }

    HRESULT CreateJob(LPCWSTR name, BG_JOB_TYPE type, GUID* id, IBackgroundCopyJob** job) override
    {
        const HRESULT result = real_->CreateJob(name, type, id, job);
        if (SUCCEEDED(result))
            *job = new MendedJob(*job, depot_.line);
        return result;
    }
    HRESULT EnumJobs(DWORD flags, IEnumBackgroundCopyJobs** queue) override
    {
        return depot_.showsQueue ? real_->EnumJobs(flags, queue) : E_ACCESSDENIED;
    }

private:
    IBackgroundCopyManager* const real_;
    BitsDepot& depot_;
};

ImportReplacement MendService(BitsDepot& depot)
{
    return REPLACE_IMPORT(CoCreateInstance, [&depot](auto real, REFCLSID type, IUnknown* outer, DWORD context,
                                                     REFIID id, void** object) {
        const HRESULT result = real(type, outer, context, id, object);
        if (SUCCEEDED(result))
            *object = new MendedManager(static_cast<IBackgroundCopyManager*>(*object), depot);
        return result;
    });
}
} // namespace

ImportReplacement HurryBitsPolls()
{
    return REPLACE_IMPORT(WaitForSingleObject, [](auto real, HANDLE object, DWORD milliseconds) {
        return real(object, milliseconds == 1000 ? 10 : milliseconds);
    });
}

BitsDepot::BitsDepot(const Folder& root) : HttpDepot(root), service_(MendService(*this)) {}
