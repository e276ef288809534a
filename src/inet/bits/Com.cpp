#include "inet/bits/Com.h"

#include "foundation/system/ScopeExit.h"
#include "foundation/system/Thread.h"
#include "foundation/text/Concat.h"
#include "foundation/text/Text.h"

#include <cwchar>

namespace
{
// The errors of an automation object count up from this base.
constexpr DWORD DispatchErrorBase = 0x80040200;
constexpr DWORD LastDispatchError = 0x8004FFFF;
} // namespace

std::wstring GetResultText(HRESULT result)
{
    const auto code = static_cast<DWORD>(result);
    if (const std::optional<std::wstring> text = FindSystemMessage(code))
        return *text;
    if (code > DispatchErrorBase && code <= LastDispatchError)
        return Concat(L"IDispatch error #", code - DispatchErrorBase);

    wchar_t text[32];
    std::swprintf(text, std::size(text), L"Unknown error 0x%lX", code);
    return text;
}

HRESULT RunInMultithreadedApartment(const std::function<void()>& action)
{
    HRESULT result = E_UNEXPECTED;
    Thread thread;
    const bool started = thread.start([&] {
        if (const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED); FAILED(joined))
        {
            result = joined;
            return;
        }

        const ScopeExit leave([] { CoUninitialize(); });
        action();
        result = S_OK;
    });
    if (!started)
        return HRESULT_FROM_WIN32(GetLastError());

    thread.join();
    return result;
}
