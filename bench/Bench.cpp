// Measures the library against bare loops that make only the system calls that the same work needs, over the
// same share and the same web service, in turns within one run. It prints the medians, the spread of the runs
// beside each, and the ratios.
//
//     Bench PORT                          the whole table; the test depot serves the scratch folder's depot
//     Bench memory TRANSPORT PORT WHO     one download of the large package in a fresh process, WHO being
//                                         "library" or "bare"; the exit code is the growth of the peak
//                                         working set in KiB

#include "BareCopy.h"
#include "BenchAgent.h"
#include "support/Linux.h"

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <ranges>
#include <stdexcept>
#include <vector>

namespace
{
constexpr int Runs = 7;
/// Large enough that the bare loop takes about a second over the share, the faster transport, so that the few
/// milliseconds of a job's own work are about 1 % of a run. The machine's pauses still move single runs; the
/// printed spreads show by how much.
constexpr uint64_t LargeFileSize = 1ull << 30;
constexpr auto LargeFileName = "one file of 1 GiB";

const Folder& Depot()
{
    static const Folder depot = Scratch() / L"depot";
    return depot;
}

/// The packages of the depot, 4 KiB files being 100 to a folder.
constexpr auto OneLargeFile = L"Large";
constexpr auto SmallFiles = L"Small";
constexpr auto ManySmallFiles = L"Many";

void WriteSmallFiles(const std::wstring& package, int count)
{
    const std::string content = Bytes(4096);
    for (int index = 0; index < count; ++index)
    {
        wchar_t name[64];
        swprintf(name, 64, L"packages\\%ls\\folder%03d\\file%03d.bin", package.c_str(), index / 100,
                 index % 100);
        Depot().write(name, content);
    }
}

void WriteDepot()
{
    for (const wchar_t* folder : {L"packages", L"dds", L"logs"})
        Depot().makeFolder(folder);
    Depot().write(L"dds\\site.dds", "[site]\r\nname=bench\r\n");
    WriteSmallFiles(SmallFiles, 2'000);
    WriteSmallFiles(ManySmallFiles, 20'000);

    const std::string block = Bytes(1 << 20);
    const UniqueHandle file(CreateFileW(Depot().makeFolder(L"packages\\Large").append(L"\\large.bin").c_str(),
                                        GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    for (uint64_t written = 0; written < LargeFileSize; written += block.size())
    {
        DWORD count = 0;
        if (!WriteFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &count, nullptr))
            throw std::runtime_error("Could not write the depot");
    }
}

struct Transport
{
    const wchar_t* name;
    ProtocolEntry entry;
    /// The bare loop's copy of a package.
    std::function<void(const std::wstring& package, const std::wstring& target, BareWrite how)> bareCopy;
};

std::vector<Transport> Transports(uint16_t port)
{
    return {
        {L"SMB", ShareEntryFor(Depot()),
         [](const std::wstring& package, const std::wstring& target, BareWrite how) {
             BareShareCopy(L"\\\\127.0.0.1\\" + Depot().sharePath(L"packages\\" + package), target, how);
         }},
        {L"WSHTTP",
         {L"WSHTTP", {{L"Port", std::to_wstring(port)}}},
         [port](const std::wstring& package, const std::wstring& target, BareWrite how) {
             BareServiceCopy(port, package, target, how);
         }},
    };
}

Configuration ConfigurationFor(const Folder& local, const Transport& transport)
{
    Configuration config(local);
    config.protocols = {transport.entry};
    return config;
}

double SecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::ranges::sort(values);
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/// The times of one kind of work, one for each run.
struct Times
{
    std::vector<double> runs;

    double median() const { return Median(runs); }
    /// How far the runs lie apart, as a share of their median.
    double spread() const
    {
        const auto [least, most] = std::ranges::minmax(runs);
        return (most - least) / median();
    }
};

/// The ratios of two works' times, run by run. A run takes both in turn, so a change of the machine's load
/// between runs moves both alike.
Times Ratios(const Times& dividend, const Times& divisor)
{
    Times ratios;
    for (size_t run = 0; run < dividend.runs.size(); ++run)
        ratios.runs.push_back(dividend.runs[run] / divisor.runs[run]);
    return ratios;
}

void Require(bool condition, const std::string& what)
{
    if (!condition)
        throw std::runtime_error(what);
}

/// The library's download, which must succeed.
void Download(BenchAgent& agent, const wchar_t* package)
{
    const JobStatusInfo status = agent.getPackage(package);
    Require(status.state == DOR_JOB_SUCCEEDED,
            "The download of " + ToUtf8(package) + " failed with " + std::to_string(status.errorCode));
}

/// The library's first copy of a package, into an empty folder.
double LibraryCopy(BenchAgent& agent, const wchar_t* package)
{
    agent.deletePackage(package);
    // The data of the copy before is written out first, so that no copy waits for another's.
    RunLinux({"sync"});
    return SecondsOf([&] { Download(agent, package); });
}

double BareCopy(const Transport& transport, const wchar_t* package, BareWrite how)
{
    const Folder bare = Scratch() / L"bare";
    bare.remove();
    bare.makeFolder();
    RunLinux({"sync"});
    return SecondsOf([&] { transport.bareCopy(package, bare.path(package), how); });
}

/// A download of a package that the cache holds unchanged. Not one byte of a file may move: the library reads
/// no file of the share and writes no file.
double UnchangedCopy(BenchAgent& agent, const wchar_t* package)
{
    const BenchAgent::FileTraffic traffic;
    const double seconds = SecondsOf([&] { Download(agent, package); });
    Require(traffic.bytes() == 0, "An unchanged package moved " + std::to_string(traffic.bytes()) + " bytes");
    return seconds;
}

/// Runs the library's work and the bare loops' in turns, in an order that is reversed every other run, so
/// that a change of the machine's load favours none of them.
void InTurns(const std::vector<std::function<void()>>& works)
{
    for (int run = 0; run < Runs; ++run)
    {
        if (run % 2 == 0)
            std::ranges::for_each(works, [](const auto& work) { work(); });
        else
            std::ranges::for_each(works | std::views::reverse, [](const auto& work) { work(); });
    }
}

struct CopyFigures
{
    Times library;
    Times bare;
    /// The bare loop that writes beside each target and renames the file over it.
    Times replacing;
};

CopyFigures LargeCopies(BenchAgent& agent, const Transport& transport)
{
    CopyFigures figures;
    InTurns(
        {[&] { figures.library.runs.push_back(LibraryCopy(agent, OneLargeFile)); },
         [&] { figures.bare.runs.push_back(BareCopy(transport, OneLargeFile, BareWrite::InPlace)); },
         [&] { figures.replacing.runs.push_back(BareCopy(transport, OneLargeFile, BareWrite::Replacing)); }});
    return figures;
}

struct SmallFigures : CopyFigures
{
    Times unchanged;
    Times manyUnchanged;
};

/// The unchanged downloads follow the library's first copy, so that all five figures are taken in turns.
SmallFigures SmallCopies(BenchAgent& agent, const Transport& transport)
{
    Download(agent, ManySmallFiles);
    SmallFigures figures;
    InTurns(
        {[&] {
             figures.library.runs.push_back(LibraryCopy(agent, SmallFiles));
             figures.unchanged.runs.push_back(UnchangedCopy(agent, SmallFiles));
             figures.manyUnchanged.runs.push_back(UnchangedCopy(agent, ManySmallFiles));
         },
         [&] { figures.bare.runs.push_back(BareCopy(transport, SmallFiles, BareWrite::InPlace)); },
         [&] { figures.replacing.runs.push_back(BareCopy(transport, SmallFiles, BareWrite::Replacing)); }});
    agent.deletePackage(ManySmallFiles);
    return figures;
}

/// Initialising, fetching the small DDS file synchronously and shutting down.
Times QuickSessions(BenchAgent& agent)
{
    Times times;
    for (int run = 0; run < Runs; ++run)
    {
        int32_t result = 0;
        times.runs.push_back(SecondsOf([&] {
            Require(agent.start(), "The library did not start");
            result = agent.getDds();
            agent.stop();
        }));
        Require(result == 1, "GetDDS_syn answered " + std::to_string(result));
    }
    return times;
}

uint64_t PeakWorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters{.cb = sizeof counters};
    Require(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters), "No memory counters");
    return counters.PeakWorkingSetSize;
}

/// In a process of its own, so that the peak is that of one download.
int MeasureMemory(const Transport& transport, const std::wstring& who)
{
    const Folder local = Scratch() / (L"memory-" + who);
    if (who == L"bare")
    {
        local.makeFolder();
        const uint64_t before = PeakWorkingSet();
        transport.bareCopy(OneLargeFile, local.path(OneLargeFile), BareWrite::InPlace);
        return static_cast<int>((PeakWorkingSet() - before) / 1024);
    }

    BenchAgent agent(local);
    agent.configure(ConfigurationFor(local, transport));
    Require(agent.start(), "The library did not start");
    const uint64_t before = PeakWorkingSet();
    Download(agent, OneLargeFile);
    const uint64_t growth = PeakWorkingSet() - before;
    agent.stop();
    return static_cast<int>(growth / 1024);
}

/// Runs this program again for one memory measurement, and answers the growth in MiB.
double MemoryGrowth(const Transport& transport, uint16_t port, const wchar_t* who)
{
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring command = std::wstring(L"\"") + program + L"\" memory " + transport.name + L" " +
                           std::to_wstring(port) + L" " + who;

    STARTUPINFOW startup{.cb = sizeof startup};
    PROCESS_INFORMATION process{};
    Require(CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process),
            "Could not measure the memory");
    const UniqueHandle child(process.hProcess), thread(process.hThread);
    WaitForSingleObject(child.get(), INFINITE);
    DWORD kibibytes = 0;
    GetExitCodeProcess(child.get(), &kibibytes);
    Require(static_cast<int>(kibibytes) >= 0, "The memory measurement failed");
    return kibibytes / 1024.0;
}

struct Line
{
    std::string work;
    std::string transport;
    std::string library;
    std::string bare;
    std::string ratio;
    std::string goal;
    bool met;
};

std::string Fixed(double value, const char* unit, int decimals = 3)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f%s", decimals, value, unit);
    return text;
}

std::string Bound(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

/// The median, with the spread of the runs beside it.
std::string Timed(const Times& times)
{
    return Fixed(times.median(), " s") + " (" + Fixed(100 * times.spread(), " %", 1) + ")";
}

/// Shows each run's time with the progress, so that a spread can be traced to its runs.
void ShowRuns(const Times& times)
{
    std::fputs("  runs:", stderr);
    for (const double run : times.runs)
        std::fprintf(stderr, " %.3f", run);
    std::fputs("\n", stderr);
}

/// A line that compares the library's times with those of other work, which `other` names when it is not the
/// bare loop that writes in place. The goal is a bound of the ratio of the medians; the least and the
/// greatest ratio of a run stand beside it.
Line Compared(std::string work, std::string over, const Times& library, const Times& compared,
              const std::string& other, double goal)
{
    const double ratio = library.median() / compared.median();
    const auto [least, most] = std::ranges::minmax(Ratios(library, compared).runs);
    ShowRuns(library);
    ShowRuns(compared);
    return {std::move(work),
            std::move(over),
            Timed(library),
            (other.empty() ? "" : other + ": ") + Timed(compared),
            Fixed(ratio, "") + " (" + Fixed(least, "", 2) + " to " + Fixed(most, "", 2) + ")",
            "<= " + Bound(goal),
            ratio <= goal};
}

void Print(FILE* output, const Line& line)
{
    std::fprintf(output, "| %s | %s | %s | %s | %s | %s | %s |\n", line.work.c_str(), line.transport.c_str(),
                 line.library.c_str(), line.bare.c_str(), line.ratio.c_str(), line.goal.c_str(),
                 line.met ? "yes" : "NO");
}

/// Shows each line at once, since a whole run takes minutes.
void Add(std::vector<Line>& lines, Line line)
{
    Print(stderr, line);
    lines.push_back(std::move(line));
}

void Print(const std::vector<Line>& lines)
{
    std::printf(
        "\nMedians of %d runs, under Wine on this machine. Compare only within one run. Beside each "
        "median is the spread of its runs, the greatest time less the least as a share of the median; "
        "beside each ratio of the medians are the least and the greatest ratio within one run.\n",
        Runs);
    std::printf(
        "The bare loop over SMB lists the share's folders and copies each file with CreateFile, ReadFile and "
        "WriteFile in blocks of %zu bytes, and SetFileTime. Over the web service it makes one WinINet POST "
        "for the list and one for each file, read in chunks of %zu bytes. The bare loop that replaces does the "
        "same, but writes each file beside its target and, once it is complete and has its time, renames it "
        "over the target, as the library does.\n\n",
        ShareBlockSize, ServiceChunkSize);
    std::printf("| work | over | library | bare loop | ratio | must reach | met |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Line& line : lines)
        Print(stdout, line);
}

int RunTable(uint16_t port)
{
    std::fputs("Writing the depot\n", stderr);
    WriteDepot();

    std::vector<Line> lines;
    const std::vector<Transport> transports = Transports(port);
    for (const Transport& transport : transports)
    {
        const std::string over = ToUtf8(transport.name);
        std::fprintf(stderr, "Measuring the memory over %s\n", over.c_str());
        const double library = MemoryGrowth(transport, port, L"library");
        const double bare = MemoryGrowth(transport, port, L"bare");
        Add(lines, {LargeFileName + std::string(": growth of the peak working set"), over,
                    Fixed(library, " MiB"), Fixed(bare, " MiB"), "", "< 8 MiB", library < 8});
    }

    const Folder local = Scratch() / L"agent";
    BenchAgent agent(local);
    for (const Transport& transport : transports)
    {
        const std::string over = ToUtf8(transport.name);
        agent.configure(ConfigurationFor(local, transport));
        Require(agent.start(), "The library did not start");

        std::fprintf(stderr, "Copying over %s\n", over.c_str());
        const CopyFigures large = LargeCopies(agent, transport);
        Add(lines, Compared(LargeFileName, over, large.library, large.bare, "", 1.15));
        Add(lines, Compared(LargeFileName + std::string(", against the bare loop that replaces"), over,
                            large.library, large.replacing, "replacing", 1.05));

        const SmallFigures small = SmallCopies(agent, transport);
        Add(lines,
            Compared("2,000 files of 4 KiB, 100 to a folder", over, small.library, small.bare, "", 1.75));
        Add(lines, Compared("the 2,000, against the bare loop that replaces", over, small.library,
                            small.replacing, "replacing", 1.10));
        Add(lines, Compared("the 2,000 again, unchanged (no file byte moved)", over, small.unchanged,
                            small.bare, "first copy", 0.5));
        Add(lines, Compared("20,000 unchanged, against 2,000 unchanged", over, small.manyUnchanged,
                            small.unchanged, "library, 2,000", 12));
        agent.stop();

        const Times quick = QuickSessions(agent);
        Add(lines, {"initialise, GetDDS_syn, shut down", over, Timed(quick), "", "", "< 0.25 s",
                    quick.median() < 0.25});
    }
    Print(lines);
    return 0;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    try
    {
        if (argc == 2)
            return RunTable(static_cast<uint16_t>(_wtoi(argv[1])));
        if (argc == 5 && std::wstring_view(argv[1]) == L"memory")
        {
            const uint16_t port = static_cast<uint16_t>(_wtoi(argv[3]));
            for (const Transport& transport : Transports(port))
            {
                if (std::wstring_view(argv[2]) == transport.name)
                    return MeasureMemory(transport, argv[4]);
            }
            // The parent reads the exit code as a size, so no usage code may come back from here.
            throw std::runtime_error("No transport of that name");
        }
        std::fputs("Usage: Bench DEPOT-PORT\n", stderr);
        return 2;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "%s\n", error.what());
        return -1;
    }
}
