#include "inet/ws/requests/WSDownloadJobs.h"

#include "foundation/crypt/Sha1Digest.h"

WSGetFileJob::WSGetFileJob(WsDownload download, ComJobMonitor& status, TransferThrottle& throttle,
                           WriteLocalEntity::BeforeReplace beforeReplace)
    : file(std::move(download)),
      writer(file.localPath, file.time, file.size, WriteLocalEntity::SameTime::IsOutdated, file.existing,
             std::move(beforeReplace)),
      status_(status), throttle_(throttle)
{
}

std::optional<std::string> WSGetFileJob::PrepareData()
{
    if (writer.GetState() == WriteLocalEntity::State::Error)
        return std::nullopt;

    const uint64_t offset = writer.GetByteCount();
    status_.bytesDone += offset;
    return offset > 0 ? pack(file.area, file.remotePath, offset) : pack(file.area, file.remotePath);
}

bool WSGetFileJob::WriteStreamData(std::string_view chunk)
{
    if (!WriteDownloadBlock(writer, chunk, status_))
        return false;

    status_.bytesDone += chunk.size();
    return true;
}

WSGetAdditionalFileJob::WSGetAdditionalFileJob(std::wstring remotePath, std::wstring localPath,
                                               ComJobMonitor& status, TransferThrottle& throttle, bool hash)
    : WSGetFileJob({WsArea::AdditionalFiles, std::move(remotePath), std::move(localPath)}, status, throttle),
      hash_(hash)
{
}

std::optional<std::string> WSGetAdditionalFileJob::PrepareData()
{
    if (writer.GetState() == WriteLocalEntity::State::Error)
        return std::nullopt;

    const std::string digest = hash_ ? Sha1Digest().GetFileHash(file.localPath) : std::string();
    return pack(file.area, file.remotePath, localTimeOf(file.localPath), digest);
}

bool WSGetAdditionalFileJob::WriteStreamData(std::string_view chunk)
{
    const std::string_view time = chunk.substr(0, sizeof(UnixTime) - timeBytes_.size());
    timeBytes_.append(time);
    chunk.remove_prefix(time.size());
    return chunk.empty() || WSGetFileJob::WriteStreamData(chunk);
}

bool WSGetAdditionalFileJob::EndStream()
{
    // An empty answer says that the local file is current.
    if (timeBytes_.empty())
        return true;
    if (timeBytes_.size() < sizeof(UnixTime))
        return log.fail(L"The answer for ", file.remotePath, L" is too short");

    writer.SetSourceTime(NumberAt<UnixTime>(timeBytes_));
    return WSGetFileJob::EndStream();
}

WSMeasureBandwidthJob::WSMeasureBandwidthJob(std::wstring remotePath, ComJobMonitor& status)
    : remotePath_(std::move(remotePath)), status_(status)
{
}

std::optional<std::string> WSMeasureBandwidthJob::PrepareData()
{
    return pack(WsArea::AdditionalFiles, remotePath_);
}

bool WSMeasureBandwidthJob::WriteStreamData(std::string_view chunk)
{
    status_.bytesDone += chunk.size();
    return true;
}
