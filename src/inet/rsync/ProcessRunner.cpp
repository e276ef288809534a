#include "inet/rsync/ProcessRunner.h"

#include "foundation/files/Files.h"
#include "foundation/system/ScopeExit.h"
#include "foundation/text/Concat.h"
#include "foundation/text/Text.h"

#include <tlhelp32.h>

#include <array>
#include <vector>

namespace
{
constexpr size_t PieceSize = 4096;
constexpr DWORD ExitWaitMilliseconds = 4000;

struct EnvironmentCloser
{
    void operator()(wchar_t* block) const { FreeEnvironmentStringsW(block); }
};

/// The system wants each name once, and sorted without regard to letter case.
std::wstring MakeEnvironmentBlock(const ProcessRunner::Variables& extra)
{
    std::map<std::wstring, std::wstring> entries;
    const UniqueResource<wchar_t*, EnvironmentCloser> own(GetEnvironmentStringsW());
    for (const wchar_t* next = own.get(); next && *next;)
    {
        const std::wstring entry = next;
        next += entry.size() + 1;
        // The names that hold the current folders of the drives begin with "=".
        entries[ToUpper(entry.substr(0, entry.find(L'=', 1)))] = entry;
    }
    for (const auto& [name, value] : extra)
        entries[ToUpper(name)] = Concat(name, L'=', value);

    std::wstring block;
    for (const auto& [name, entry] : entries)
        block.append(entry).push_back(L'\0');
    return block + L'\0';
}

bool MakeInheritable(HANDLE handle)
{
    return SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

/// None, with the thread's last error set, when the system refuses.
UniqueHandle StartHidden(std::wstring commandLine, std::wstring environment, HANDLE input, HANDLE output)
{
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<std::byte> storage(size);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = output;
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size))
        return {};
    const ScopeExit deleteList([&] { DeleteProcThreadAttributeList(startup.lpAttributeList); });

    // Without the list the child would hold the host's files open, and the pipes of every other job.
    std::array inherited{input, output};
    PROCESS_INFORMATION child{};
    if (!MakeInheritable(input) || !MakeInheritable(output) ||
        !UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited.data(), sizeof inherited, nullptr, nullptr) ||
        !CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                        nullptr, &startup.StartupInfo, &child))
        return {};

    const UniqueHandle thread(child.hThread);
    return UniqueHandle(child.hProcess);
}
} // namespace

bool ProcessRunner::run(const std::wstring& commandLine, StdoutReader& reader,
                        const Variables& extraEnvironment)
{
    holdChild({}, {});
    exitCode_ = UnknownExitCode;
    wholeOutputRead_ = false;

    Pipe output;
    Pipe input;
    if (!createPipe(output, L"Stdout") || !createPipe(input, L"Stdin"))
        return false;

    UniqueHandle process = createProcess(commandLine, extraEnvironment, input.read.get(), output.write.get());
    if (!process)
        return false;

    // The output ends only when every copy of its writing end is closed.
    output.write.reset();
    input.read.reset();
    holdChild(std::move(process), std::move(output.read));
    wholeOutputRead_ = readOutput(reader);

    WaitForSingleObject(process_.get(), ExitWaitMilliseconds);
    if (DWORD code = 0; GetExitCodeProcess(process_.get(), &code) && code != STILL_ACTIVE)
        exitCode_ = static_cast<int32_t>(code);
    return true;
}

bool ProcessRunner::hasChild() const
{
    const ScopedCriticalSection lock(lock_);
    return static_cast<bool>(process_);
}

bool ProcessRunner::terminate()
{
    const ScopedCriticalSection lock(lock_);
    if (!process_)
        return false;

    const bool ended =
        WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT && TerminateProcess(process_.get(), 0);
    outputWanted_ = false;
    CancelIoEx(output_.get(), nullptr);
    return ended;
}

bool ProcessRunner::suspend() const
{
    return forEachThread(SuspendThread);
}

bool ProcessRunner::resume() const
{
    return forEachThread(ResumeThread);
}

bool ProcessRunner::createPipe(Pipe& pipe, std::wstring_view name)
{
    if (CreatePipe(pipe.read.put(), pipe.write.put(), nullptr, 0))
        return true;

    lastError_ = Concat(name, L" pipe creation failed ", LastErrorText());
    return false;
}

UniqueHandle ProcessRunner::createProcess(const std::wstring& commandLine, const Variables& extraEnvironment,
                                          HANDLE input, HANDLE output)
{
    UniqueHandle process = StartHidden(commandLine, MakeEnvironmentBlock(extraEnvironment), input, output);
    if (!process)
        lastError_ = Concat(L"Create process failed: ", commandLine, L". ", LastErrorText());
    return process;
}

void ProcessRunner::holdChild(UniqueHandle process, UniqueHandle output)
{
    const ScopedCriticalSection lock(lock_);
    process_ = std::move(process);
    output_ = std::move(output);
    outputWanted_ = true;
}

bool ProcessRunner::readOutput(StdoutReader& reader) const
{
    std::array<char, PieceSize> piece{};
    while (outputWanted_)
    {
        const std::optional<size_t> count = ReadBlock(output_.get(), piece);
        // A pipe tells its end so, once every copy of its writing end is closed.
        if (!count)
            return GetLastError() == ERROR_BROKEN_PIPE && outputWanted_;
        if (*count == 0)
            return false;
        reader.onOutput({piece.data(), *count});
    }
    return false;
}

bool ProcessRunner::forEachThread(decltype(SuspendThread)& action) const
{
    const ScopedCriticalSection lock(lock_);
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    if (!snapshot || !Thread32First(snapshot.get(), &entry))
        return false;

    const DWORD processId = GetProcessId(process_.get());
    do
    {
        if (!process_ || entry.th32OwnerProcessID != processId)
            continue;
        if (const UniqueHandle thread{OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)})
            action(thread.get());
    } while (Thread32Next(snapshot.get(), &entry));
    return true;
}
