#include "inet/ws/requests/WSResultFileJobs.h"

#include "foundation/files/Files.h"
#include "foundation/files/WriteLocalEntity.h"
#include "foundation/text/Inflate.h"

namespace
{
/// Anything shorter holds no command.
constexpr size_t ShortestDdc = 8;

std::string Scrambled(std::string_view content)
{
    const size_t key = 'A' + GetTickCount() % 26;
    std::string scrambled{'*', static_cast<char>(key)};
    scrambled.reserve(scrambled.size() + content.size());

    size_t following = content.size();
    for (const char byte : content)
    {
        const auto mask = static_cast<char>((key + --following) & 0x1F);
        scrambled += static_cast<uint8_t>(byte) < 0x20 ? byte : static_cast<char>(byte ^ mask);
    }
    return scrambled;
}
} // namespace

WSResultFileJob::WSResultFileJob(std::wstring_view component, ResultFile resultFile,
                                 const wchar_t* writeFailure)
    : WSJob(component), file(std::move(resultFile)), writeFailure_(writeFailure)
{
}

bool WSResultFileJob::store(std::string_view content, std::optional<UnixTime> time) const
{
    return file.encode ? replaceFile(Scrambled(content), time) : replaceFile(content, time);
}

bool WSResultFileJob::replaceFile(std::string_view bytes, std::optional<UnixTime> time) const
{
    WriteLocalEntity writer(file.path, time, std::nullopt, WriteLocalEntity::SameTime::IsOutdated);
    if (writer.GetState() == WriteLocalEntity::State::Error)
        return log.fail(L"Could not open file ", file.path);
    return (writer.Write(bytes) && writer.Commit()) || log.fail(writeFailure_, file.path);
}

bool WSResultFileJob::deleteFile() const
{
    if (!PathExists(file.path))
        return true;

    // The host would go on to use a file that has been withdrawn.
    if (!RemoveFile(file.path))
        return log.fail(L"Could not delete file ", file.path);

    log.info(L"Deleting local file ", file.path, L" because it does not exist on the server");
    return true;
}

WSDDCJob::WSDDCJob(WsClient client, ResultFile resultFile)
    : WSResultFileJob(L"Job WebService DDC", std::move(resultFile), L"Could not write into file "),
      client_(std::move(client)), localTime_(localTimeOf(file.path))
{
}

std::optional<std::string> WSDDCJob::PrepareData()
{
    return pack(client_.target, client_.name, client_.domain, localTime_);
}

bool WSDDCJob::SaveResponse(std::string_view answer)
{
    if (answer.empty())
        return deleteFile() && report(L"No DDC commands");
    if (answer.size() < sizeof(UnixTime))
        return malformed();

    const auto time = NumberAt<UnixTime>(answer);
    const std::string_view content = answer.substr(sizeof time);
    if (time == localTime_)
        return report(L"No new DDC commands");
    if (content.size() < ShortestDdc)
        return replaceFile({}, std::nullopt) && report(L"No DDC commands");
    return store(content, time > 0 ? std::optional(time) : std::nullopt);
}

bool WSDDCJob::report(const wchar_t* what) const
{
    log.info(what, L" received for client ", client_.name, L", domain ", client_.domain);
    return true;
}

WSDDSJob::WSDDSJob(ResultFile resultFile, Compression compression)
    : WSResultFileJob(L"Job WebService DDS", std::move(resultFile)), compression_(compression)
{
}

std::optional<std::string> WSDDSJob::PrepareData()
{
    return pack(compression_, localTimeOf(file.path));
}

bool WSDDSJob::SaveResponse(std::string_view answer)
{
    // This is the one answer whose time has 32 bits.
    if (answer.size() < sizeof(int32_t))
        return true;

    const auto time = NumberAt<int32_t>(answer);
    const std::string_view content = answer.substr(sizeof time);
    if (compression_ == Compression::None)
        return store(content, time);

    std::string inflated;
    if (InflateToString(content, inflated) == 0)
        return store(inflated, time);

    log.error(L"Could not decompress file ", file.path);
    return malformed();
}

WSVarJob::WSVarJob(WsClient client, ResultFile resultFile)
    : WSResultFileJob(L"Job WebService Variable", std::move(resultFile)), client_(std::move(client))
{
}

std::optional<std::string> WSVarJob::PrepareData()
{
    return pack(client_.target, client_.name, client_.domain);
}

bool WSVarJob::SaveResponse(std::string_view answer)
{
    return answer.empty() ? deleteFile() : store(answer, std::nullopt);
}

WSGetConfigJob::WSGetConfigJob(std::wstring remoteName, std::wstring localPath)
    : WSResultFileJob(L"Job WebService GetConfig", {std::move(localPath)}), remoteName_(std::move(remoteName))
{
}

std::optional<std::string> WSGetConfigJob::PrepareData()
{
    return pack(remoteName_, localTimeOf(file.path));
}

bool WSGetConfigJob::SaveResponse(std::string_view answer)
{
    return answer.size() < sizeof(UnixTime) ||
           store(answer.substr(sizeof(UnixTime)), NumberAt<UnixTime>(answer));
}
