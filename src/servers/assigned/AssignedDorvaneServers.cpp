#include "AssignedDorvaneServers.h"

#include "foundation/CheckLog.h"
#include "foundation/config/TransportConfig.h"
#include "foundation/files/Files.h"
#include "foundation/system/Machine.h"
#include "foundation/text/Text.h"
#include "servers/assigned/IniVariable.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cwchar>

namespace
{
constexpr auto MainSection = "HLVN_INTERNAL_ASSIGNED_DEPOT_SERVERS";

/// Far more than any site assigns. Each missing section costs a trace line, and callers wait for the check.
constexpr int64_t MaxSections = 10'000;

/// A queue that is shorter is shuffled twice.
constexpr size_t LongQueue = 6;

/// The number of server sections to read; 0, with an error line, when the file gives none.
int64_t ReadSectionCount(const hlvn_file::ini_file& file, const std::wstring& path)
{
    if (!file.has_section(MainSection))
    {
        CheckLog.error(L"Section '", Widened(MainSection), L"' not found in \"", path, L'"');
        return 0;
    }

    const std::wstring size = ReadIniVariable(file, MainSection, "size").value_or(L"");
    if (size.empty())
        return 0;

    const int64_t count = ParseInteger(size);
    if (count <= 0)
        CheckLog.error(L"Variable 'size' has no valid value: ", count);
    if (count > MaxSections)
        CheckLog.error(L"Variable 'size' is too large: ", size, L". Reading the first ", MaxSections,
                       L" sections only");
    return std::clamp<int64_t>(count, 0, MaxSections);
}

std::wstring UtcText(UnixTime time)
{
    const FILETIME fileTime = ToFileTime(time);
    SYSTEMTIME utc{};
    FileTimeToSystemTime(&fileTime, &utc);

    std::array<wchar_t, 40> text{};
    std::swprintf(text.data(), text.size(), L"%04d/%02d/%02d %02d:%02d:%02d", utc.wYear, utc.wMonth, utc.wDay,
                  utc.wHour, utc.wMinute, utc.wSecond);
    return text.data();
}

void Shuffle(std::deque<DorvaneServer*>& queue)
{
    for (size_t place = 1; place < queue.size(); ++place)
        std::swap(queue[place], queue[static_cast<size_t>(std::rand()) % (place + 1)]);
}
} // namespace

AssignedDorvaneServers::AssignedDorvaneServers() = default;
AssignedDorvaneServers::~AssignedDorvaneServers() = default;

AssignedDorvaneServers::AssignedDorvaneServers(const AssignedDorvaneServers& other)
    : stopFlag_(other.stopFlag_.load()), lastWriteTime_(other.lastWriteTime_), path_(other.path_),
      queue_(other.queue_)
{
    for (const auto& server : other.servers_)
    {
        DorvaneServer* copy = servers_.emplace_back(std::make_unique<DorvaneServer>(*server)).get();
        copy->initialized_ = server->initialized_;
        std::ranges::replace(queue_, server.get(), copy);
    }
}

AssignedDorvaneServers& AssignedDorvaneServers::operator=(const AssignedDorvaneServers& other)
{
    if (this == &other)
        return *this;

    AssignedDorvaneServers copy(other);
    stopFlag_ = copy.stopFlag_.load();
    lastWriteTime_ = copy.lastWriteTime_;
    path_.swap(copy.path_);
    servers_.swap(copy.servers_);
    queue_.swap(copy.queue_);
    return *this;
}

int AssignedDorvaneServers::ActualizeServerList()
{
    const std::wstring previousPath = path_;
    ComputeMachineValuesIniFileName();
    CheckLog.info(L"Loading assigned DorvaneServers from \"", path_, L'"');
    if (!ExistsMachineValuesIniFile())
    {
        ClearData();
        return 0;
    }

    if (IsNameOfMachineValuesIniFileChanged(previousPath) || IsLastWrittenOfMachineValuesIniFileChanged())
        ReadMachineValuesIniFile();
    GenerateServerQueue();
    return static_cast<int>(queue_.size());
}

bool AssignedDorvaneServers::CheckServerAvailabity(ServerTestCallback test, ServerFoundCallback found)
{
    if (ActualizeServerList() == 0)
        CheckLog.info(L"No assigned DorvaneServer found!");

    for (const DorvaneServer* server : queue_)
    {
        if (stopFlag_)
            return false;
        if (server->CheckServerAvailabity(test, found))
            return true;
        if (!stopFlag_)
            CheckLog.info(server == queue_.back() ? L"No more assigned DorvaneServer left"
                                                  : L"Failed, trying next assigned DorvaneServer");
    }
    return false;
}

void AssignedDorvaneServers::StopCheckingAvailability()
{
    stopFlag_ = true;
}

const std::deque<DorvaneServer*> AssignedDorvaneServers::GetServerList() const
{
    return queue_;
}

void AssignedDorvaneServers::TraceData() const
{
    for (const DorvaneServer* server : queue_)
        server->TraceData();
}

void AssignedDorvaneServers::TraceOriginalData() const
{
    for (const auto& server : servers_)
        server->TraceData();
}

void AssignedDorvaneServers::ComputeMachineValuesIniFileName()
{
    path_ = TransportConfig::Instance().GetLocalDirMachineValues();
    for (const std::wstring& name : {GetJoinDomainName(), GetLocalComputerName() + L".ini"})
        path_ += path_.empty() ? name : L'\\' + name;
    CheckLog.info(L"Machine values file for this computer is \"", path_, L'"');
}

bool AssignedDorvaneServers::ExistsMachineValuesIniFile() const
{
    if (!PathExists(path_))
        return CheckLog.fail(L"Don't found machine values file \"", path_, L"\"!");

    CheckLog.info(L"Found machine values file \"", path_, L'"');
    return true;
}

bool AssignedDorvaneServers::IsNameOfMachineValuesIniFileChanged(const std::wstring& previousPath) const
{
    if (previousPath == path_)
    {
        CheckLog.info(L"Machine values path name \"", previousPath, L"\" not changed");
        return false;
    }

    if (!previousPath.empty())
        CheckLog.info(L"Machine values path name changed from \"", previousPath, L"\" to \"", path_, L'"');
    return true;
}

bool AssignedDorvaneServers::IsLastWrittenOfMachineValuesIniFileChanged()
{
    const std::optional<UnixTime> time = GetFileWriteTime(path_);
    const bool changed = time != lastWriteTime_;
    lastWriteTime_ = time.value_or(-1);
    CheckLog.info(L"Machine values file \"", path_, changed ? L"\" changed at: " : L"\" not changed since: ",
                  UtcText(lastWriteTime_));
    return changed;
}

void AssignedDorvaneServers::ReadMachineValuesIniFile()
{
    ClearContainer();

    // A file that cannot be read has no sections, and is reported as that.
    hlvn_file::ini_file file;
    file.load(WideToAnsi(path_).value_or(""));

    const int64_t count = ReadSectionCount(file, path_);
    for (int64_t number = 1; number <= count; ++number)
        ReadServerSection(file, MainSection + ('.' + std::to_string(number)));
}

void AssignedDorvaneServers::ReadServerSection(hlvn_file::ini_file& file, const std::string& section)
{
    try
    {
        auto server = std::make_unique<DorvaneServer>(file, section);
        if (!server->Initialized())
            return;

        const auto known = std::ranges::find(servers_, server->Servername(), &DorvaneServer::Servername);
        if (known == servers_.end())
            servers_.push_back(std::move(server));
        else
            (*known)->AddCredential(*server);
    }
    catch (...)
    {
        CheckLog.error(L"Exception generating object of class DorvaneServer for section '", Widened(section),
                       L"' in file ", Widened(file.get_file_name()), L'!');
    }
}

void AssignedDorvaneServers::SetServerQueue()
{
    queue_.clear();
    for (const auto& server : servers_)
        queue_.push_back(server.get());
}

void AssignedDorvaneServers::GenerateServerQueue()
{
    SetServerQueue();
    if (queue_.empty())
        return;

    const TransportConfig& config = TransportConfig::Instance();
    if (config.ExcludeMasterServer())
        ExcludeMasterServer();
    if (config.UseRandomOrder())
        UseRandomOrder();

    if (queue_.empty())
        CheckLog.info(L"No assigned DorvaneServers loaded");
    else
        CheckLog.info(L"Found the following '", queue_.size(), L"' assigned DorvaneServers:");
    TraceData();
}

void AssignedDorvaneServers::ExcludeMasterServer()
{
    std::erase_if(queue_, [](const DorvaneServer* server) { return server->Role() == L"Master"; });
}

void AssignedDorvaneServers::UseRandomOrder()
{
    // This only spreads the fleet over its servers, so the runtime's generator is good enough.
    std::srand(static_cast<unsigned>(UnixNow()));
    Shuffle(queue_);
    if (queue_.size() < LongQueue)
        Shuffle(queue_);
}

void AssignedDorvaneServers::ClearContainer()
{
    queue_.clear();
    servers_.clear();
}

void AssignedDorvaneServers::ClearData()
{
    lastWriteTime_ = 0;
    path_.clear();
    ClearContainer();
}
