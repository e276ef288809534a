#pragma once

#include <objbase.h>

#include <bits.h>

#include <atomic>

/// How many of the objects below have not been released.
inline std::atomic<int> LiveComObjects = 0;

/// The base of a stand-in for a COM object. It starts with one reference, and answers no query.
template <class Interface>
class ComObject : public Interface
{
public:
    ComObject() { ++LiveComObjects; }
    virtual ~ComObject() { --LiveComObjects; }

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<ULONG> references_ = 1;
};

/// A method that the library never calls.
#define NOT_USED(method, ...)                                                                                \
    HRESULT method(__VA_ARGS__) override                                                                     \
    {                                                                                                        \
        return E_NOTIMPL;                                                                                    \
    }

/// These two leave open just the methods that the library calls.
class BitsManagerStandIn : public ComObject<IBackgroundCopyManager>
{
public:
    NOT_USED(GetJob, REFGUID, IBackgroundCopyJob**)
    NOT_USED(GetErrorDescription, HRESULT, DWORD, LPWSTR*)
};

class BitsJobStandIn : public ComObject<IBackgroundCopyJob2>
{
public:
    HRESULT QueryInterface(REFIID id, void** object) override
    {
        if (id != __uuidof(IBackgroundCopyJob2))
            return E_NOINTERFACE;

        AddRef();
        *object = static_cast<IBackgroundCopyJob2*>(this);
        return S_OK;
    }

    NOT_USED(EnumFiles, IEnumBackgroundCopyFiles**)
    NOT_USED(GetId, GUID*)
    NOT_USED(GetType, BG_JOB_TYPE*)
    NOT_USED(GetTimes, BG_JOB_TIMES*)
    NOT_USED(GetOwner, LPWSTR*)
    NOT_USED(SetDisplayName, LPCWSTR)
    NOT_USED(SetDescription, LPCWSTR)
    NOT_USED(GetDescription, LPWSTR*)
    NOT_USED(SetPriority, BG_JOB_PRIORITY)
    NOT_USED(GetPriority, BG_JOB_PRIORITY*)
    NOT_USED(SetNotifyFlags, ULONG)
    NOT_USED(GetNotifyFlags, ULONG*)
    NOT_USED(SetNotifyInterface, IUnknown*)
    NOT_USED(GetNotifyInterface, IUnknown**)
    NOT_USED(GetMinimumRetryDelay, ULONG*)
    NOT_USED(SetNoProgressTimeout, ULONG)
    NOT_USED(GetNoProgressTimeout, ULONG*)
    NOT_USED(GetErrorCount, ULONG*)
    NOT_USED(SetProxySettings, BG_JOB_PROXY_USAGE, const WCHAR*, const WCHAR*)
    NOT_USED(GetProxySettings, BG_JOB_PROXY_USAGE*, LPWSTR*, LPWSTR*)
    NOT_USED(TakeOwnership)
    NOT_USED(SetNotifyCmdLine, LPCWSTR, LPCWSTR)
    NOT_USED(GetNotifyCmdLine, LPWSTR*, LPWSTR*)
    NOT_USED(GetReplyProgress, BG_JOB_REPLY_PROGRESS*)
    NOT_USED(GetReplyData, byte**, UINT64*)
    NOT_USED(SetReplyFileName, LPCWSTR)
    NOT_USED(GetReplyFileName, LPWSTR*)
    NOT_USED(RemoveCredentials, BG_AUTH_TARGET, BG_AUTH_SCHEME)
};
