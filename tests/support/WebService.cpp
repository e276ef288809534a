/*
 * Answers the agent's binary requests from folders below one root. Each request is dispatched by
 * its command, and a Fields cursor takes its fields off the front in the order the handler asks
 * for them. Handlers return a body, a file to stream or both. They refuse by throwing, which
 * answer turns into a status and a text. Opened files live in a handle table that a mutex guards
 * across requests.
 */
#include "support/WebService.h"

#include <wincrypt.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace
{
using Answer = WebService::Answer;

void Require(bool holds, const char* refusal)
{
    if (!holds)
        throw std::runtime_error(refusal);
}

// Narrows each character to one byte, so only names up to U+00FF survive.
std::string Latin1(const std::wstring& text)
{
    return {text.begin(), text.end()};
}

// A FILETIME counts 100-nanosecond steps from 1601, and the subtraction moves the start to 1970.
// 116444736015000000 becomes 1, as the fraction is dropped.
int64_t Seconds(const FILETIME& time)
{
    return std::bit_cast<int64_t>(time) / 10'000'000 - 11'644'473'600;
}

// Answers the 20 raw bytes, not hexadecimal text.
std::string Sha1(const std::string& content)
{
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    std::string digest(20, '\0');
    DWORD size = 20;
    CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
    CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash);
    CryptHashData(hash, reinterpret_cast<const BYTE*>(content.data()), static_cast<DWORD>(content.size()), 0);
    CryptGetHashParam(hash, HP_HASHVAL, reinterpret_cast<BYTE*>(digest.data()), &size, 0);
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    return digest;
}

// Appends a folder's own record before those of its contents. Names stay relative to the first
// folder because the prefix grows with the depth, and count covers the whole tree.
void ListFolder(const Folder& root, const std::wstring& prefix, bool digests, uint32_t& count,
                std::string& records)
{
    WIN32_FIND_DATAW entry{};
    const UniqueSearch search(FindFirstFileW((L"\\\\?\\" + root.path(prefix + L"*")).c_str(), &entry));
    Require(static_cast<bool>(search), "No such folder");
    do
    {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;

        const bool isFolder = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        const uint64_t size = uint64_t{entry.nFileSizeHigh} << 32 | entry.nFileSizeLow;
        const std::string digest = digests && !isFolder ? Sha1(root.read(prefix + name).value()) : "";
        records += ListRecord(Latin1(prefix + name), size, Seconds(entry.ftLastWriteTime), isFolder, digest);
        ++count;
        if (isFolder)
            ListFolder(root, prefix + name + L"\\", digests, count, records);
    } while (FindNextFileW(search.get(), &entry));
}

Answer Streamed(const std::wstring& path, int64_t offset)
{
    UniqueHandle file(CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size{};
    Require(file && GetFileSizeEx(file.get(), &size), "No such file");
    // An offset equal to the size is allowed and leaves 0 bytes to send; with size 100 and offset
    // 40, 60 bytes remain.
    Require(offset >= 0 && offset <= size.QuadPart, "Bad offset");
    if (offset > 0)
        SetFilePointerEx(file.get(), std::bit_cast<LARGE_INTEGER>(offset), nullptr, FILE_BEGIN);
    return {.file = std::move(file), .fileBytes = static_cast<uint64_t>(size.QuadPart - offset)};
}

/// The file's time and content; nothing when the agent has that version.
template <class Time>
Answer UnlessCurrent(const Folder& folder, const std::wstring& name, int64_t agentTime)
{
    const std::optional<int64_t> time = folder.time(name);
    Require(time.has_value(), "No such file");
    // The times are compared in 64 bits, before the cast to the width this command sends.
    return {.body = time == agentTime ? "" : Wire(static_cast<Time>(*time)) + folder.read(name).value()};
}
} // namespace

std::string ListRecord(const std::string& name, uint64_t size, int64_t time, bool isFolder,
                       const std::string& digest)
{
    // The length counts itself: 4 bytes for it, 8 for the size, 8 for the time and 4 for the
    // folder flag make 24. With a 20-byte digest and the name a.txt it is 49.
    return Wire(static_cast<uint32_t>(24 + digest.size() + name.size())) + Wire(size) + Wire(time) +
           Wire<uint32_t>(isFolder) + digest + name;
}

/// Takes the fields off the front of a request, and refuses one that is too short.
class WebService::Fields
{
public:
    // Keeps a view, so the request's body must outlive this object.
    explicit Fields(std::string_view body) : rest_(body) {}

    template <class Number>
    Number number()
    {
        Require(rest_.size() >= sizeof(Number), "Number missing");
        Number value{};
        // Copied, because a field may start at an unaligned address.
        std::memcpy(&value, rest_.data(), sizeof value);
        rest_.remove_prefix(sizeof value);
        return value;
    }

    std::wstring text()
    {
        std::wstring value;
        // The zero byte that ends the text is consumed as well. A text without one runs out of
        // data and is refused.
        while (const auto character = number<uint8_t>())
            value += character;
        return value;
    }

    std::wstring path()
    {
        const std::wstring value = text();
        // Turns \a\b into a\b, so the name stays relative. If there are only backslashes, the
        // search finds nothing and min makes the result empty.
        return value.substr(std::min(value.find_first_not_of(L'\\'), value.size()));
    }

    // Empties the view, so that atEnd holds afterwards.
    std::string rest() { return std::string(std::exchange(rest_, {})); }
    bool atEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

Answer WebService::answer(uint16_t command, std::string_view body)
{
    try
    {
        Fields fields(body);
        Answer answer = dispatch(command, fields);
        // Handlers must take even the fields they ignore, or the request is refused here. Changes
        // already made to files or handles stay.
        Require(fields.atEnd(), "Request too long");
        return answer;
    }
    catch (const std::exception& refusal)
    {
        return {.status = 2, .body = refusal.what()};
    }
}

Answer WebService::dispatch(uint16_t command, Fields& fields)
{
    switch (command)
    {
    case Ddc:
    case Variables:
        return clientFile(command, fields);
    case Dds:
        Require(fields.number<uint8_t>() == 0, "No compression here");
        return UnlessCurrent<int32_t>(root_ / L"dds", L"site.dds", fields.number<int64_t>());
    case Config:
    {
        // Read in a statement of its own, because C++ does not fix the order in which arguments
        // are evaluated.
        const std::wstring name = fields.path();
        return UnlessCurrent<int64_t>(root_ / L"dds", name, fields.number<int64_t>());
    }
    case PutLog:
    case PutInventory:
    {
        const std::wstring name = fields.path();
        (root_ / (command == PutLog ? L"logs" : L"inventory")).write(name, fields.rest(), std::time(nullptr));
        return {};
    }
    case List:
        return list(fields);
    case GetFile:
        return getFile(fields);
    case GetAdditionalFile:
        return getAdditionalFile(fields);
    case CheckService:
        return {};
    case CheckFile:
        Require((root_ / L"packages").exists(fields.path()), "No such file");
        return {};
    case CheckPermission:
        return checkPermission(fields);
    case Open:
        return open(fields);
    case Read:
    case Write:
    case Close:
        return useHandle(command, fields);
    }
    throw std::runtime_error("Unknown command");
}

Answer WebService::clientFile(uint16_t command, Fields& fields) const
{
    const std::wstring owner = fields.number<uint8_t>() ? L"machine" : L"user";
    const std::wstring client = fields.text();
    const Folder folder = root_ / (owner + (command == Ddc ? L"ddc" : L"values")) / fields.text();
    // Missing values give an empty body, not a refusal.
    if (command == Variables)
        return {.body = folder.read(client + L".ini").value_or("")};

    // Taken before the check for the file, so that a request for a missing one is still used up.
    const auto agentTime = fields.number<int64_t>();
    const std::optional<int64_t> time = folder.time(client + L".ddc");
    if (!time)
        return {};
    // The time is sent in either case; the content follows only when the agent's time differs.
    return {.body = Wire(*time) + (time == agentTime ? "" : folder.read(client + L".ddc").value())};
}

Answer WebService::list(Fields& fields) const
{
    const Folder base = area(fields);
    const Folder folder = base / fields.path();
    uint32_t count = 0;
    std::string records;
    ListFolder(folder, L"", fields.number<uint8_t>(), count, records);
    return {.body = Wire(count) + records};
}

Answer WebService::getFile(Fields& fields) const
{
    const Folder folder = area(fields);
    const std::wstring name = fields.path();
    // The offset is optional: a request that ends after the name gets the whole file.
    return Streamed(folder.path(name), fields.atEnd() ? 0 : fields.number<int64_t>());
}

Answer WebService::getAdditionalFile(Fields& fields) const
{
    const Folder folder = area(fields);
    const std::wstring name = fields.path();
    const auto agentTime = fields.number<int64_t>();
    const std::string digest = fields.rest();

    // Refuses a missing file first, so the time below has a value.
    Answer answer = Streamed(folder.path(name), 0);
    const int64_t time = folder.time(name).value();
    // Without a digest the time alone decides. With one, the content must match too, so a changed
    // file with an unchanged time is sent again.
    if (time == agentTime && (digest.empty() || digest == Sha1(folder.read(name).value())))
        return {};

    answer.body = Wire(time);
    return answer;
}

Answer WebService::checkPermission(Fields& fields) const
{
    const std::wstring user = fields.text();
    // Skips a field that plays no part in the decision.
    fields.text();
    Require((root_ / L"packages").exists(fields.path()) && user != BannedUser, "Access denied");
    return {};
}

Answer WebService::open(Fields& fields)
{
    fields.text();
    const std::wstring name = fields.path();
    for (int index = 0; index < 4; ++index)
        fields.number<int32_t>();

    const std::lock_guard lock(mutex_);
    if (!root_.exists(name))
        root_.write(name, "");
    // Numbers only go up, so a closed handle's number does not come back for another file.
    handles_[++lastHandle_] = name;
    return {.body = handleRecord(lastHandle_, name)};
}

Answer WebService::useHandle(uint16_t command, Fields& fields)
{
    fields.text();
    const std::wstring name = fields.path();
    const std::wstring sharedName = fields.text();
    const auto sharedHandle = fields.number<int64_t>();
    const auto handle = fields.number<int64_t>();

    const std::lock_guard lock(mutex_);
    // The lookup comes after contains, since the brackets would otherwise add an entry. Handle 7
    // is accepted only with the shared handle -7 and the name it was opened with.
    Require(handles_.contains(handle) && handles_[handle] == name && sharedHandle == -handle &&
                sharedName == L"shared",
            "No such handle");
    if (command == Write)
        root_.write(name, fields.rest());
    if (command == Close)
        handles_.erase(handle);
    // Built after a write, so the record carries the new size and time.
    return {.body = handleRecord(handle, name) + (command == Read ? root_.read(name).value() : "")};
}

Folder WebService::area(Fields& fields) const
{
    constexpr const wchar_t* names[] = {L"additional", L"packages", L"invconfig"};
    const auto number = fields.number<uint8_t>();
    // Only 0, 1 and 2 name an area; the check keeps the index inside the array.
    Require(number < std::size(names), "No such area");
    return root_ / names[number];
}

std::string WebService::handleRecord(int64_t handle, const std::wstring& name) const
{
    // The zero is appended as a character, because a literal's own terminator would be lost. It
    // ends the shared name, which later requests must send back.
    return Wire(handle) + Wire(-handle) + Wire<uint64_t>(root_.read(name).value().size()) +
           Wire(root_.time(name).value()) + "shared" + '\0';
}
