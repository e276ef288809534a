#include "smb/ComJobSmb.h"

#include "foundation/files/Files.h"
#include "foundation/files/Path.h"
#include "foundation/files/WriteLocalEntity.h"
#include "foundation/text/Text.h"
#include "foundation/time/TransferRateMeter.h"
#include "jobs/transport/BlockCopy.h"
#include "jobs/transport/LocalFiles.h"

namespace
{
constexpr size_t BlockSize = 32 * 1024;
}

bool ComJobSmb::downloadFile()
{
    monitor.filesTotal = 1;
    const std::wstring remote = remoteFilePath();
    const std::wstring local = description.getLocalFilePath();
    if (!CreateDirectoryPath(local, PathNames::File))
        return fail(L"Wrong local path ", local);

    FileListEntry entry;
    const Presence presence = findSource(remote, entry);
    if (presence == Presence::Missing)
        deleteIfNotExist(local);
    if (presence != Presence::Found || !copyListedFile(entry, remote, local))
        return false;

    monitor.filesDone = 1;
    monitor.setResultPath(Concat(description.getLocalDir(), L'\\', description.getLocalFileName()));
    return true;
}

bool ComJobSmb::downloadFolder()
{
    FileList list;
    if (!scanLocalDir(remotePath_, list))
        return false;

    return deleteLocalFilesNotOnServer(list) && reserveDiskSpace(list) && copyFileList(list) && running();
}

bool ComJobSmb::syncPackage()
{
    monitor.setDepotServer(serverName_);
    const std::wstring tokenDir = description.getParameter(JobKey::TokenDir);
    Token token = makeToken(tokenDir);
    if (!tokenDir.empty() && !token.Reserve())
    {
        monitor.errorCode = JobErrorCode::NoToken;
        return fail(L"Could not reserve token ", tokenDir);
    }

    log.info(L"Transport Smb sync");
    FileList list;
    if (!listFiles(list) || !reserveDiskSpace(list) || !copyFileList(list))
        return false;

    // A cancel ends the deletion early, and the folder then holds more than the package.
    return deleteLocalFilesNotOnServer(list) && running();
}

bool ComJobSmb::copyFileList(const FileList& list)
{
    monitor.filesTotal = static_cast<uint32_t>(list.size());
    monitor.bytesTotal = list.TotalSize();

    const std::wstring localRoot = description.getLocalRoot();
    LocalFiles present;
    for (const FileListEntry& entry : list)
    {
        if (!control.waitWhileSuspended())
            return false;

        const std::wstring local = WithBackslashes(JoinPath(localRoot, entry.name));
        const bool done = entry.isDirectory ? createListedDirectory(entry)
                                            : copyListedFile(entry, JoinPath(remotePath_, entry.name), local,
                                                             present.existing(local));
        ++monitor.filesDone;
        if (!done)
            return false;
    }
    return true;
}

bool ComJobSmb::copyListedFile(const FileListEntry& entry, const std::wstring& remote,
                               const std::wstring& local, WriteLocalEntity::Existing existing)
{
    if (existing == WriteLocalEntity::Existing::Possible && entry.IsUnchanged(local))
    {
        log.info(L"Files ", entry.name, L" and ", local, L" are identical");
        return true;
    }
    if (!copyFileResumable(entry, remote, local, existing))
        return false;

    log.info(L"Successfully downloaded ", remote, L" to ", local);
    return true;
}

bool ComJobSmb::copyFileResumable(const FileListEntry& entry, const std::wstring& remote,
                                  const std::wstring& local, WriteLocalEntity::Existing existing)
{
    // The caller has just compared the times, so the writer need not open the old file again.
    WriteLocalEntity writer(local, entry.lastWriteTime, entry.size, WriteLocalEntity::SameTime::IsOutdated,
                            existing, beforeReplace());
    if (writer.GetState() == WriteLocalEntity::State::Complete)
        return true;
    if (writer.GetState() == WriteLocalEntity::State::Error)
        return false;

    log.info(L"File ", remote, L" copying to ", local, L".");
    const UniqueHandle source = openSource(remote, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!source)
        return false;

    const uint64_t offset = writer.GetByteCount();
    if (offset > 0 && !SeekTo(source.get(), offset))
        return fail(L"Could not set new file pointer for ", remote, L" ", LastErrorText());

    const TransferRateMeter meter;
    const BlockCopyResult result = CopyBlocks(
        control,
        {.blockSize = BlockSize,
         .length = entry.size - offset,
         .progress = &monitor.bytesDone,
         .throttle = &throttle_},
        [&](std::span<char> block) { return ReadBlock(source.get(), block); },
        [&](std::string_view block) { return WriteDownloadBlock(writer, block, monitor); });
    switch (result.end)
    {
    case BlockCopyResult::End::Complete:
        break;
    case BlockCopyResult::End::Cancelled:
        return false;
    case BlockCopyResult::End::ReadFailed:
        return fail(L"Could not read source file ", remote, L" ", LastErrorText());
    case BlockCopyResult::End::TooLong:
        return fail(L"Source file ", remote, L" is longer than the ", entry.size, L" bytes listed");
    case BlockCopyResult::End::TooShort:
        return fail(L"Source file ", remote, L" ended after ", offset + result.copied, L" of the ",
                    entry.size, L" bytes listed");
    case BlockCopyResult::End::WriteFailed:
        return fail(L"Could not write destination file ", local, L" ", LastErrorText());
    }

    bandwidthKbits = meter.StopAndComputeRate(result.copied);
    return writer.Commit();
}
