#include "inet/ws/requests/WSGetFileListJob.h"

#include "foundation/text/Text.h"

namespace
{
// The places in a record. It begins with its own length.
constexpr size_t SizeOffset = 4;
constexpr size_t TimeOffset = 12;
constexpr size_t DirectoryFlagOffset = 20;
constexpr size_t FixedLength = 24;
constexpr size_t DigestLength = 20;

constexpr auto Incomplete = L"file list is incomplete";
constexpr auto WrongStructure = L"file list structure is wrong";
} // namespace

WSGetFileListJob::WSGetFileListJob(WsArea area, std::wstring folder, FileList& list, bool hash)
    : WSJob(L"Job WebService GetFileList"), area_(area), folder_(std::move(folder)), list_(list), hash_(hash)
{
}

std::optional<std::string> WSGetFileListJob::PrepareData()
{
    return pack(area_, folder_, hash_);
}

bool WSGetFileListJob::SaveResponse(std::string_view answer)
{
    if (answer.empty())
        return reject(L"Got empty file list");
    if (answer.size() < sizeof(uint32_t))
        return reject(Incomplete);

    auto count = NumberAt<uint32_t>(answer);
    for (answer.remove_prefix(sizeof count); count > 0; --count)
    {
        if (answer.size() < sizeof(uint32_t) || NumberAt<uint32_t>(answer) > answer.size())
            return reject(Incomplete);

        const std::string_view record = answer.substr(0, NumberAt<uint32_t>(answer));
        if (!addEntry(record))
            return false;
        answer.remove_prefix(record.size());
    }
    return true;
}

bool WSGetFileListJob::addEntry(std::string_view record)
{
    if (record.size() <= FixedLength)
        return reject(WrongStructure);

    const bool isDirectory = NumberAt<uint32_t>(record, DirectoryFlagOffset) != 0;
    const size_t digestLength = hash_ && !isDirectory ? DigestLength : 0;
    if (record.size() <= FixedLength + digestLength)
        return reject(WrongStructure);

    // Were the entry left out, its local file would be deleted as one that the depot lacks.
    std::optional<std::wstring> name = AnsiToWideAlloc(record.substr(FixedLength + digestLength));
    if (!name)
        return reject(L"file list holds a name that cannot be converted");

    log.info(isDirectory ? L"Added directory to download " : L"Added file to download ", *name);
    list_.Add(std::move(*name), NumberAt<uint64_t>(record, SizeOffset),
              NumberAt<UnixTime>(record, TimeOffset), isDirectory,
              std::string(record.substr(FixedLength, digestLength)));
    return true;
}

bool WSGetFileListJob::reject(const wchar_t* reason) const
{
    log.error(reason);
    return malformed();
}
