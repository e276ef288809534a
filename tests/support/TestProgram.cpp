/*
 * Starts a second program from the running test's folder and keeps its process handle for waiting
 * and killing. A failed start or an overlong wait fails the test without throwing.
 */
#include "support/TestProgram.h"

#include "support/Waiting.h"

#include <gtest/gtest.h>

TestProgram::TestProgram(const std::wstring& program, const std::wstring& arguments)
{
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    path.replace(path.find_last_of(L'\\') + 1, std::wstring::npos, program);
    // The quotes keep a path with spaces together.
    std::wstring command = L'"' + path + L"\" " + arguments;

    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION started{};
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &started));
    const UniqueHandle thread(started.hThread);
    process_ = UniqueHandle(started.hProcess);
    id_ = started.dwProcessId;
}

void TestProgram::kill() const
{
    // Termination is asynchronous, hence the wait. If the program has already ended, the wait
    // succeeds at once, so the destructor may follow wait or kill.
    TerminateProcess(process_.get(), 1);
    EXPECT_EQ(WaitForSingleObject(process_.get(), Patience), WAIT_OBJECT_0);
}

DWORD TestProgram::wait() const
{
    DWORD code = STILL_ACTIVE;
    EXPECT_EQ(WaitForSingleObject(process_.get(), Patience), WAIT_OBJECT_0);
    GetExitCodeProcess(process_.get(), &code);
    return code;
}
