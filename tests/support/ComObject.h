#pragma once

#include <objbase.h>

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
