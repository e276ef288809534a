#include "api/Export.h"

#include <atomic>

namespace
{
std::atomic<bool> libraryInitialized = false;
}

void SetInitialized(bool initialized)
{
    libraryInitialized = initialized;
}

bool IsInitialized()
{
    return libraryInitialized;
}

bool CheckInitialized()
{
    return IsInitialized() || ApiLog.fail(L"Transport library has not been initialized yet");
}

bool Require(const void* pointer, const wchar_t* what)
{
    return pointer != nullptr || ApiLog.fail(L"No ", what, L" provided");
}
