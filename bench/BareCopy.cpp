#include "BareCopy.h"

#include "foundation/system/Handle.h"
#include "support/FrameChecksum.h"

#include <wininet.h>

#include <bit>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace
{
constexpr int64_t TicksBefore1970 = 116'444'736'000'000'000;

void Require(bool worked, const char* action)
{
    if (!worked)
        throw std::runtime_error(std::string("The bare loop could not ") + action + ", error " +
                                 std::to_string(GetLastError()));
}

/// One file being written, into its target or beside it.
class TargetFile
{
public:
    TargetFile(std::wstring target, BareWrite how)
        : target_(std::move(target)), written_(how == BareWrite::Replacing ? target_ + L".bare" : target_),
          file_(CreateFileW(written_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr))
    {
        Require(static_cast<bool>(file_), "create a file");
    }

    void write(const char* data, DWORD size)
    {
        DWORD count = 0;
        Require(WriteFile(file_.get(), data, size, &count, nullptr) && count == size, "write a file");
    }

    /// Gives the file the source's time and puts it in place.
    void finish(const FILETIME& time)
    {
        Require(SetFileTime(file_.get(), nullptr, nullptr, &time), "set a file's time");
        file_.reset();
        if (written_ != target_)
            Require(MoveFileExW(written_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING),
                    "rename a file over its target");
    }

private:
    const std::wstring target_;
    const std::wstring written_;
    UniqueHandle file_;
};

struct ShareCopy
{
    BareWrite how;
    std::vector<char> block = std::vector<char>(ShareBlockSize);
};

void CopyFileInBlocks(const std::wstring& source, const std::wstring& target, const FILETIME& time,
                      ShareCopy& copy)
{
    const UniqueHandle from(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    Require(static_cast<bool>(from), "open a file of the share");
    TargetFile to(target, copy.how);
    std::vector<char>& block = copy.block;
    for (;;)
    {
        DWORD count = 0;
        Require(ReadFile(from.get(), block.data(), static_cast<DWORD>(block.size()), &count, nullptr),
                "read a file of the share");
        if (count == 0)
            break;
        to.write(block.data(), count);
    }
    to.finish(time);
}

void CopyTree(const std::wstring& source, const std::wstring& target, ShareCopy& copy)
{
    CreateDirectoryW(target.c_str(), nullptr);
    WIN32_FIND_DATAW entry{};
    const UniqueSearch search(FindFirstFileW((source + L"\\*").c_str(), &entry));
    Require(static_cast<bool>(search), "list a folder of the share");
    do
    {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CopyTree(source + L'\\' + name, target + L'\\' + name, copy);
        else
            CopyFileInBlocks(source + L'\\' + name, target + L'\\' + name, entry.ftLastWriteTime, copy);
    } while (FindNextFileW(search.get(), &entry));
}

struct InternetCloser
{
    void operator()(HINTERNET handle) const { InternetCloseHandle(handle); }
};
using UniqueInternet = UniqueResource<HINTERNET, InternetCloser>;

template <class Number>
void Append(std::string& message, Number number)
{
    message.append(reinterpret_cast<const char*>(&number), sizeof number);
}

template <class Number>
Number At(const std::string& message, size_t offset)
{
    Number number{};
    Require(offset + sizeof number <= message.size(), "parse an answer");
    std::memcpy(&number, message.data() + offset, sizeof number);
    return number;
}

std::string Narrow(const std::wstring& text)
{
    return {text.begin(), text.end()};
}

/// One connection to the web service. Each exchange is one POST, whose answer is read in chunks.
class ServiceConnection
{
public:
    explicit ServiceConnection(uint16_t port)
        : internet_(InternetOpenW(L"Bench", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0)),
          connection_(
              InternetConnectW(internet_.get(), L"127.0.0.1", port, L"", L"", INTERNET_SERVICE_HTTP, 0, 0))
    {
        Require(static_cast<bool>(connection_), "connect to the web service");
    }

    /// Sends a request and hands each chunk of the answer's body to `take`.
    template <class Take>
    void exchange(uint16_t command, const std::string& body, std::vector<char>& chunk, Take take)
    {
        const UniqueInternet request(
            HttpOpenRequestW(connection_.get(), L"POST", L"/DORVANE/wsserver.fcgi", nullptr, L"", nullptr,
                             INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_CACHE_WRITE, 0));
        std::string message;
        Append<uint16_t>(message, 0x4DAB);
        Append(message, command);
        Append(message, FrameChecksum(body));
        Append(message, static_cast<uint32_t>(body.size()));
        message += body;

        INTERNET_BUFFERSW buffers{.dwStructSize = sizeof buffers, .dwBufferTotal = DWORD(message.size())};
        DWORD written = 0;
        Require(request && HttpSendRequestExW(request.get(), &buffers, nullptr, HSR_INITIATE, 0) &&
                    InternetWriteFile(request.get(), message.data(), DWORD(message.size()), &written) &&
                    HttpEndRequestW(request.get(), nullptr, 0, 0),
                "send a request");

        char header[12];
        read(request.get(), header, sizeof header);
        Require(std::memcmp(header, "\x4D\xAA", 2) == 0 && header[2] == 1 && header[3] == 0,
                "have a request granted");
        uint32_t length = 0;
        std::memcpy(&length, header + 4, sizeof length);
        for (uint32_t received = 0; received < length;)
        {
            DWORD count = 0;
            Require(InternetReadFile(request.get(), chunk.data(),
                                     std::min<DWORD>(DWORD(chunk.size()), length - received), &count) &&
                        count > 0,
                    "read an answer");
            take(chunk.data(), count);
            received += count;
        }
    }

private:
    static void read(HINTERNET request, char* data, DWORD size)
    {
        for (DWORD received = 0; received < size;)
        {
            DWORD count = 0;
            Require(InternetReadFile(request, data + received, size - received, &count) && count > 0,
                    "read an answer's header");
            received += count;
        }
    }

    UniqueInternet internet_;
    UniqueInternet connection_;
};

constexpr uint16_t ListCommand = 4;
constexpr uint16_t DownloadCommand = 5;
constexpr uint8_t PackageArea = 1;

struct Listed
{
    std::wstring name;
    bool isFolder;
    FILETIME time;
};

std::vector<Listed> ParseList(const std::string& answer)
{
    std::vector<Listed> entries;
    const uint32_t count = At<uint32_t>(answer, 0);
    for (size_t offset = 4; entries.size() < count;)
    {
        const uint32_t length = At<uint32_t>(answer, offset);
        const auto time = At<int64_t>(answer, offset + 12);
        const bool isFolder = At<uint32_t>(answer, offset + 20) != 0;
        // The name may end with a zero byte.
        const std::string rest = answer.substr(offset + 24, length - 24);
        const std::string name = rest.substr(0, rest.find('\0'));
        entries.push_back({{name.begin(), name.end()},
                           isFolder,
                           std::bit_cast<FILETIME>(time * 10'000'000 + TicksBefore1970)});
        offset += length;
    }
    return entries;
}
} // namespace

void BareShareCopy(const std::wstring& source, const std::wstring& target, BareWrite how)
{
    ShareCopy copy{how};
    CopyTree(source, target, copy);
}

void BareServiceCopy(uint16_t port, const std::wstring& package, const std::wstring& target, BareWrite how)
{
    ServiceConnection service(port);
    std::vector<char> chunk(ServiceChunkSize);

    std::string listRequest(1, char(PackageArea));
    listRequest += Narrow(package) + '\0' + '\0';
    std::string answer;
    service.exchange(ListCommand, listRequest, chunk,
                     [&](const char* data, DWORD size) { answer.append(data, size); });

    CreateDirectoryW(target.c_str(), nullptr);
    for (const Listed& entry : ParseList(answer))
    {
        const std::wstring path = target + L'\\' + entry.name;
        if (entry.isFolder)
        {
            CreateDirectoryW(path.c_str(), nullptr);
            continue;
        }

        TargetFile file(path, how);
        std::string request(1, char(PackageArea));
        request += Narrow(package + L'\\' + entry.name) + '\0';
        service.exchange(DownloadCommand, request, chunk,
                         [&](const char* data, DWORD size) { file.write(data, size); });
        file.finish(entry.time);
    }
}
