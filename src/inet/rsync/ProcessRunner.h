#pragma once

#include "foundation/system/CriticalSection.h"
#include "foundation/system/Handle.h"

#include <atomic>
#include <map>
#include <string>
#include <string_view>

class StdoutReader
{
public:
    /// The next 1 to 4096 bytes of a child's output, not cut at line ends. They last for the call only.
    virtual void onOutput(std::string_view piece) = 0;

protected:
    ~StdoutReader() = default;
};

/// Runs hidden child processes, one after the other. While one thread is in run(), others may call
/// hasChild(), terminate(), suspend() and resume(); these act on the child that was started last.
class ProcessRunner
{
public:
    using Variables = std::map<std::wstring, std::wstring>;

    static constexpr int32_t UnknownExitCode = -1;

    /// Starts the child, hands its standard output and error to `reader` until they end, and waits briefly
    /// for its exit code. The child gets this process's environment with `extraEnvironment` on top, and no
    /// handle but its pipes. False, with lastError() set, when it could not be started.
    bool run(const std::wstring& commandLine, StdoutReader& reader, const Variables& extraEnvironment = {});

    /// Whether the last run started a child, which may have ended since.
    bool hasChild() const;

    /// Ends the child with exit code 0; false when none was running. It also breaks off the read that run()
    /// is in, because a process that the child started may keep the output open.
    bool terminate();

    /// False when the system does not list its threads.
    bool suspend() const;
    bool resume() const;

    /// Unknown when the last run started no child, or left it running.
    int32_t exitCode() const { return exitCode_; }
    /// Whether the last run handed on the child's whole output: false when terminate() or a failed read broke
    /// it off.
    bool readWholeOutput() const { return wholeOutputRead_; }
    const std::wstring& lastError() const { return lastError_; }

private:
    struct Pipe
    {
        UniqueHandle read;
        UniqueHandle write;
    };

    bool createPipe(Pipe& pipe, std::wstring_view name);
    UniqueHandle createProcess(const std::wstring& commandLine, const Variables& extraEnvironment,
                               HANDLE input, HANDLE output);
    void holdChild(UniqueHandle process, UniqueHandle output);
    /// True when the output has ended.
    bool readOutput(StdoutReader& reader) const;
    bool forEachThread(decltype(SuspendThread)& action) const;

    /// Only run() changes the two handles, and it does so under the lock.
    mutable CriticalSection lock_;
    /// Held beyond the child's end, so that its id cannot come to mean another process.
    UniqueHandle process_;
    UniqueHandle output_;
    std::atomic<bool> outputWanted_ = false;

    std::wstring lastError_;
    int32_t exitCode_ = UnknownExitCode;
    bool wholeOutputRead_ = false;
};
