#include "support/BitsDepot.h"

#include "support/ComObject.h"

#include <bits.h>

namespace
{
class ManagerWithoutQueue : public ComObject<IBackgroundCopyManager>
{
public:
    explicit ManagerWithoutQueue(IBackgroundCopyManager* real) : real_(real) {}
    ~ManagerWithoutQueue() override { real_->Release(); }

    HRESULT CreateJob(LPCWSTR name, BG_JOB_TYPE type, GUID* id, IBackgroundCopyJob** job) override
    {
        return real_->CreateJob(name, type, id, job);
    }
    HRESULT EnumJobs(DWORD, IEnumBackgroundCopyJobs**) override { return E_ACCESSDENIED; }
    HRESULT GetJob(REFGUID, IBackgroundCopyJob**) override { return E_NOTIMPL; }
    HRESULT GetErrorDescription(HRESULT, DWORD, LPWSTR*) override { return E_NOTIMPL; }

private:
    IBackgroundCopyManager* const real_;
};

ImportReplacement HideQueue()
{
    return REPLACE_IMPORT(CoCreateInstance, [](auto real, REFCLSID type, IUnknown* outer, DWORD context,
                                               REFIID id, void** object) {
        const HRESULT result = real(type, outer, context, id, object);
        if (SUCCEEDED(result))
            *object = new ManagerWithoutQueue(static_cast<IBackgroundCopyManager*>(*object));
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

BitsDepot::BitsDepot(const Folder& root) : HttpDepot(root), hiddenQueue(HideQueue()) {}
