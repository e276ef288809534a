#include "inet/rsync/ComJobRsync.h"

#include "foundation/files/Path.h"
#include "foundation/system/Thread.h"
#include "foundation/text/Text.h"
#include "inet/rsync/RsyncCommand.h"
#include "inet/rsync/RsyncOutput.h"

#include <algorithm>
#include <array>

namespace
{
constexpr auto PasswordVariable = L"RSYNC_PASSWORD";
constexpr DWORD TerminateRetryMilliseconds = 100;
/// What rsync says, when verbose, as it begins to receive the list of files. It changes no local file before.
constexpr std::string_view FileListBegins = "file list";
/// Longer lines are not rsync's own words.
constexpr size_t LongestLine = 64 * 1024;

bool HasResultFile(JobType type)
{
    return type == JobType::ConfigFile || type == JobType::FileExists || type == JobType::FileCheck ||
           type == JobType::AdditionalFile;
}

/// The name may have been a folder's, and a copy is read-only when its original is.
void RemoveCopy(const std::wstring& path)
{
    SetFileAttributesW(ToLongPath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DirectoryExists(path))
        DeleteDirectoryTree(path);
    else
        RemoveFile(path);
}
} // namespace

ComJobRsync::ComJobRsync(const JobContext& context) : ComJob(context, L"Job Rsync") {}

bool ComJobRsync::run()
{
    log.info(L"Transport Rsync starten");
    monitor.setProtocol(ProtocolName(Protocol::Rsync));
    if (!control.waitWhileSuspended())
        return false;
    if (isExistList())
        return checkFileExistArray();

    if (description.jobType == JobType::Package)
        monitor.setDepotServer(description.getServer());
    // The child changes the files by itself, and may go on after this process has ended.
    if (!aboutToChangeLocalFiles())
        return false;
    const int32_t exitCode = runAndWait(description.getRemoteFileName());
    const bool succeeded = description.jobType == JobType::FileExists
                               ? presenceShownBy(exitCode) == Presence::Found
                               : exitCode == RsyncExitCode::Success;
    // A depot that cannot be reached or refuses the login leaves a package as current as it was.
    if (!childMayHaveChangedFiles_)
        changedNothingAfterAll();
    return succeeded;
}

// These two run on the host's thread, so they leave lastError to the worker.
bool ComJobRsync::suspend()
{
    if (!runner_.hasChild())
        return log.fail(L"Suspend failed cause rsync application is not running");
    if (!runner_.suspend())
        return log.fail(L"Suspend failed");

    log.info(L"Job suspended");
    return true;
}

bool ComJobRsync::resume()
{
    if (!runner_.hasChild())
        return log.fail(L"Resume failed cause rsync application is not running");
    if (!runner_.resume())
        return log.fail(L"Resume failed");

    log.info(L"Job resumed");
    return true;
}

bool ComJobRsync::checkFileExistArray()
{
    return lookUpEachFile([this](const std::wstring& name) { return presenceShownBy(runAndWait(name)); });
}

/// A partial transfer is also the end of many another failure, so only the depot's words tell a missing file.
ComJob::Presence ComJobRsync::presenceShownBy(int32_t exitCode)
{
    if (exitCode == RsyncExitCode::Success)
        return Presence::Found;
    if (exitCode == RsyncExitCode::PartialTransfer &&
        (sourceMissing_ || SaysSourceIsMissing(unfinishedLine_)))
        return Presence::Missing;

    noteUnansweredQuestion();
    return Presence::Unknown;
}

int32_t ComJobRsync::runAndWait(const std::wstring& remoteFileName)
{
    bool started = false;
    bool terminated = false;
    if (Thread thread; thread.start([&] { started = startProcess(remoteFileName); }))
    {
        const std::array ends{thread.get(), control.cancelled().get()};
        WaitForMultipleObjects(static_cast<DWORD>(ends.size()), ends.data(), FALSE, INFINITE);

        // A cancel can come just before the child is there.
        do
            terminated |= runner_.terminate();
        while (!thread.waitForEnd(TerminateRetryMilliseconds));
    }

    if (started && HasResultFile(description.jobType))
        monitor.setResultPath(description.getLocalFilePath());
    if (started && description.jobType == JobType::FileExists && !NamesFolderItself(remoteFileName))
        RemoveCopy(JoinPath(description.getLocalDir(), AsWindowsReadsIt(remoteFileName)));

    // A child that was ended here has the exit code of success.
    const int32_t exitCode = started && !terminated ? runner_.exitCode() : ProcessRunner::UnknownExitCode;
    childMayHaveChangedFiles_ = started && (exitCode == ProcessRunner::UnknownExitCode ||
                                            !runner_.readWholeOutput() || fileListBegun_);
    reportExit(exitCode);
    return exitCode;
}

bool ComJobRsync::startProcess(const std::wstring& remoteFileName)
{
    const RsyncCommand command(description, remoteFileName);
    const bool isOneFile = command.localPathNames() == PathNames::File ||
                           (description.jobType == JobType::FileExists && !isExistList());
    if (isOneFile)
        monitor.filesTotal = 1;

    const std::optional<std::wstring> commandLine = command.buildCommandLine();
    if (!commandLine)
        return fail(L"A user, server or path with a double quote or a leading \"-\" is not passed to rsync");
    if (!CreateDirectoryPath(WithBackslashes(command.localPath()), command.localPathNames()))
        return fail(L"Local Directory ", command.localPath(), L" does not exist");
    if (!command.namesDepotPath())
        return fail(L"No remote directory is configured for this job");

    ProcessRunner::Variables environment;
    if (!command.user().empty())
        environment[PasswordVariable] = description.getUserPassword();

    fileListBegun_ = false;
    outputTail_.clear();
    unfinishedLine_.clear();
    sourceMissing_ = false;
    log.info(L"starting Rsync process with command line ", *commandLine);
    if (!control.waitWhileSuspended())
        return false;
    return runner_.run(*commandLine, *this, environment) || fail(runner_.lastError());
}

void ComJobRsync::reportExit(int32_t exitCode)
{
    const std::wstring text = Concat(L"Rsync process exited with code ", RsyncExitCodeText(exitCode));
    if (exitCode == RsyncExitCode::Success)
    {
        failureClass = FailureClass::None;
        log.info(text);
        return;
    }

    failureClass = exitCode == RsyncExitCode::SocketError ? FailureClass::Connection : FailureClass::Other;
    fail(text);
}

void ComJobRsync::onOutput(std::string_view piece)
{
    // The words may be cut between two pieces.
    outputTail_.append(piece);
    fileListBegun_ = fileListBegun_ || outputTail_.find(FileListBegins) != std::string::npos;
    outputTail_.erase(0, outputTail_.size() - std::min(outputTail_.size(), FileListBegins.size() - 1));

    readLines(piece);

    log.info(AnsiToWideAlloc(piece).value_or(L""));
}

/// A line may be cut between two pieces, so it is read once it has ended.
void ComJobRsync::readLines(std::string_view piece)
{
    for (size_t end; (end = piece.find_first_of("\r\n")) != std::string_view::npos;
         piece.remove_prefix(end + 1))
    {
        unfinishedLine_.append(piece.substr(0, end));
        recordProgress(unfinishedLine_);
        sourceMissing_ = sourceMissing_ || SaysSourceIsMissing(unfinishedLine_);
        unfinishedLine_.clear();
    }
    unfinishedLine_.append(piece);
    if (unfinishedLine_.size() > LongestLine)
        unfinishedLine_.clear();
}

void ComJobRsync::recordProgress(std::string_view line)
{
    const RsyncProgress progress = parseProgressLine(line);
    if (progress.bytesDone)
        monitor.bytesDone = *progress.bytesDone;
    if (progress.bytesTotal)
        monitor.bytesTotal = *progress.bytesTotal;

    // A list counts its entries, of which each child knows only one.
    if (isExistList())
        return;
    if (progress.filesTotal)
        monitor.filesTotal = *progress.filesTotal;
    if (const uint32_t total = monitor.filesTotal; progress.filesToCheck)
        monitor.filesDone = total - std::min(total, *progress.filesToCheck);
}

bool ComJobRsync::isExistList() const
{
    return description.jobType == JobType::FileExists && description.kind == JobKind::List;
}
