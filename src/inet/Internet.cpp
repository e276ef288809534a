#include "inet/Internet.h"

#include "foundation/system/CriticalSection.h"
#include "foundation/text/Text.h"

#include <atomic>

namespace
{
void CALLBACK IgnoreStatus(HINTERNET, DWORD_PTR, DWORD, void*, DWORD) {}
} // namespace

std::wstring getLastServerResponse()
{
    DWORD code = 0;
    DWORD length = 0;
    if (InternetGetLastResponseInfoW(&code, nullptr, &length) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return {};

    std::wstring text(++length, L'\0');
    if (!InternetGetLastResponseInfoW(&code, text.data(), &length))
        return {};
    text.resize(wcsnlen(text.data(), text.size()));
    return text;
}

HINTERNET getInternetSession()
{
    static std::atomic<HINTERNET> session = nullptr;
    if (session)
        return session;

    static CriticalSection creationLock;
    const ScopedCriticalSection lock(creationLock);
    if (session)
        return session;

    const HINTERNET opened = InternetOpenW(L"HALVORAN", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (opened)
        InternetSetStatusCallbackW(opened, IgnoreStatus);
    session = opened;
    return opened;
}

std::wstring getInternetErrorText()
{
    const DWORD error = GetLastError();
    return error == ERROR_INTERNET_EXTENDED_ERROR ? getLastServerResponse() : GetErrorText(error);
}

std::optional<DWORD> QueryHttpStatus(HINTERNET request)
{
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        return std::nullopt;
    return status;
}
