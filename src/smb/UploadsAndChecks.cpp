#include "smb/ComJobSmb.h"

#include "foundation/CheckLog.h"
#include "foundation/files/Files.h"
#include "foundation/files/Path.h"
#include "foundation/text/Text.h"
#include "foundation/time/TransferRateMeter.h"
#include "jobs/transport/BlockCopy.h"
#include "smb/access/FileAccessChecker.h"

#include <array>

namespace
{
constexpr auto Bandwidth = L"[Bandwidth] ";
constexpr size_t SlowLineBlockSize = 4 * 1024;
constexpr size_t FastLineBlockSize = 32 * 1024;

/// An unbuffered read needs memory that begins at a sector boundary.
struct alignas(4096) AlignedBlock
{
    std::array<char, FastLineBlockSize> bytes;
};

std::wstring AccountToCheck(const ComJobDescription& description)
{
    const std::wstring user = description.getParameter(JobKey::PermUsername);
    const std::wstring domain = description.getParameter(JobKey::PermDomainname);
    return domain.empty() ? user : Concat(domain, L'\\', user);
}

std::wstring DescribeCheck(const ComJobDescription& description, const std::wstring& file)
{
    return Concat(L" for user ", description.getParameter(JobKey::PermUsername), L", domain ",
                  description.getParameter(JobKey::PermDomainname), L", on file ", file);
}
} // namespace

bool ComJobSmb::uploadFile()
{
    monitor.filesTotal = 1;
    const std::wstring remote = remoteFilePath();
    if (!CreateDirectoryPath(remote, PathNames::File))
        return fail(L"Wrong remote file path ", remote);
    if (!copyFile(description.getLocalFilePath(), remote))
        return false;

    monitor.filesDone = 1;
    return true;
}

bool ComJobSmb::copyFile(const std::wstring& source, const std::wstring& destination)
{
    if (!CopyFileW(ToLongPath(source).c_str(), ToLongPath(destination).c_str(), FALSE))
        return fail(L"Error copying ", source, L" to ", destination, L". ", LastErrorText());

    log.info(L"Successfully copied ", source, L" to ", destination);
    return true;
}

bool ComJobSmb::copyCheckFile()
{
    const std::wstring local = description.getLocalFilePath();
    if (!CreateDirectoryPath(local, PathNames::File))
        return fail(L"Wrong local path ", local);

    monitor.filesTotal = 1;
    if (!copyFile(remoteFilePath(), local))
        return false;

    monitor.filesDone = 1;
    monitor.setResultPath(local);
    return true;
}

bool ComJobSmb::checkFileExists(const std::wstring& path)
{
    monitor.filesTotal = 1;
    return testExistence(path) == Presence::Found;
}

bool ComJobSmb::checkFileExistArray()
{
    return lookUpEachFile([this](const std::wstring& name) {
        return testExistence(WithBackslashes(JoinPath(remotePath_, name)));
    });
}

ComJob::Presence ComJobSmb::testExistence(const std::wstring& path)
{
    FileFind search;
    const Presence presence = lookUp(path, search);
    log.info(presence == Presence::Found ? L"File found: " : L"File not found: ", path);
    return presence;
}

bool ComJobSmb::checkPermission(const std::wstring& file)
{
    monitor.filesTotal = 1;
    log.info(L"Checking permissions", DescribeCheck(description, file));
    if (!isGranted(FileAccessChecker(AccountToCheck(description)), file))
        return false;

    monitor.filesDone = 1;
    return true;
}

bool ComJobSmb::checkPermissionArray()
{
    const GetFilesPermStruct* list = description.attachment.permissionList;
    if (!list)
        return fail(L"GetFilesPermStruct is empty");

    monitor.filesTotal = list->count;
    const FileAccessChecker checker(AccountToCheck(description));

    // Hosts may rely on the job's result being that of the last entry.
    bool granted = true;
    for (FilePermEntry& entry : std::span(list->entries, list->count))
    {
        if (!control.waitWhileSuspended())
            return false;

        granted = isGranted(checker, Concat(remotePath_, L'\\', entry.checkFile));
        entry.result = granted;
        ++monitor.filesDone;
    }
    return granted;
}

bool ComJobSmb::isGranted(const FileAccessChecker& checker, const std::wstring& file) const
{
    const bool granted = checker.CheckAccess(file);
    log.info(L"Permissions ", granted ? L"GRANTED" : L"DENIED", DescribeCheck(description, file));
    return granted;
}

bool ComJobSmb::checkToken()
{
    const std::wstring tokenDir = description.getParameter(JobKey::TokenDir);
    if (!description.useToken || tokenDir.empty())
        return true;

    CheckLog.info(L"Security token configured in software depot for the following location '", tokenDir,
                  L"'");
    return acquireReleaseToken(tokenDir);
}

bool ComJobSmb::acquireReleaseToken(const std::wstring& tokenDir)
{
    Token token = makeToken(tokenDir);
    if (!token.Reserve())
    {
        monitor.errorCode = JobErrorCode::NoToken;
        return false;
    }

    CheckLog.info(L"Token acquired, releasing instantly");
    return true;
}

bool ComJobSmb::measureBandwidth()
{
    monitor.filesTotal = 1;
    FileListEntry entry;
    if (findSource(remoteFilePath(), entry) != Presence::Found || !readForBandwidth(entry))
        return false;

    log.info(L"Successfully measured the bandwidth by getting ", entry.name);
    monitor.filesDone = 1;
    monitor.setResultPath(Concat(description.getLocalDir(), L'\\', description.getLocalFileName()));
    return true;
}

bool ComJobSmb::readForBandwidth(const FileListEntry& entry)
{
    log.info(Bandwidth, L"Measuring bandwidth by copying file ", entry.name);

    // Without the system's cache every byte really crosses the network.
    const UniqueHandle file = openSource(entry.name, FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING);
    if (!file)
        return false;

    log.info(Bandwidth, L"Bytes to read: ", entry.size);
    const size_t blockSize =
        description.getNumber(JobKey::AssumedSpeed) != 0 ? FastLineBlockSize : SlowLineBlockSize;
    const auto aligned = std::make_unique<AlignedBlock>();
    const TransferRateMeter meter;
    const BlockCopyResult result = CopyBlocks(
        control, {.blockSize = blockSize, .length = entry.size},
        [&](std::span<char> block) -> std::optional<size_t> {
            // Windows reads without its cache only whole sectors, so the last read and that of a file
            // smaller than a block ask for a whole block too.
            const std::optional<size_t> count =
                ReadBlock(file.get(), std::span(aligned->bytes).first(blockSize));
            // The loop's block is smaller than this only for a small file, which has grown since it was
            // listed.
            if (count && *count > block.size())
                return std::nullopt;
            return count;
        },
        [](std::string_view) { return true; });
    if (!result.isComplete())
    {
        log.info(Bandwidth, L"Number of read bytes ", result.copied, L" unequal to bytes to read: ",
                 entry.size, L". No measurement!");
        return false;
    }

    bandwidthKbits = meter.StopAndComputeRate(result.copied);
    return true;
}
