#include "inet/rsync/RsyncOutput.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <array>
#include <charconv>

namespace
{
struct ExitCodeText
{
    int32_t code;
    const wchar_t* text;
};

constexpr auto ExitCodeTexts = std::to_array<ExitCodeText>({
    {0, L"Success"},
    {1, L"Syntax or usage error"},
    {2, L"Protocol incompatibility"},
    {3, L"Errors selecting input/output files, dirs"},
    {4, L"Requested action not supported: an attempt was made to manipulate 64-bit files on a platform that "
        L"cannot support them; or an option was specified that is supported by the client and not by the "
        L"server."},
    {5, L"Error starting client-server protocol"},
    {6, L"Daemon unable to append to log-file"},
    {10, L"Error in socket I/O"},
    {11, L"Error in file I/O"},
    {12, L"Error in rsync protocol data stream"},
    {13, L"Errors with program diagnostics"},
    {14, L"Error in IPC code"},
    {20, L"Received SIGUSR1 or SIGINT"},
    {21, L"Some error returned by waitpid()"},
    {22, L"Error allocating core memory buffers"},
    {23, L"Partial transfer due to error"},
    {24, L"Partial transfer due to vanished source files"},
    {25, L"The --max-delete limit stopped deletions"},
    {30, L"Timeout in data send/receive"},
});

/// None for digits that the type cannot hold.
template <class Number>
std::optional<Number> ToNumber(const boost::csub_match& digits)
{
    Number number = 0;
    const bool fits = std::from_chars(digits.first, digits.second, number).ec == std::errc();
    return fits ? std::optional(number) : std::nullopt;
}

RsyncProgress MatchLine(const char* begin, const char* end)
{
    static const boost::regex fileCount("([0-9]+) files to consider", boost::regex::icase);
    static const boost::regex bytesAndPercentage("([0-9]++).*?([0-9]++)%");
    static const boost::regex filesLeft("xfer#([0-9]+), to-check=([0-9]+)/([0-9]+)", boost::regex::icase);

    RsyncProgress progress;
    boost::cmatch match;
    if (boost::regex_search(begin, end, match, fileCount))
    {
        progress.filesTotal = ToNumber<uint32_t>(match[1]);
        return progress;
    }

    if (boost::regex_search(begin, end, match, bytesAndPercentage))
    {
        progress.bytesDone = ToNumber<uint64_t>(match[1]);
        if (const uint64_t percentage = ToNumber<uint64_t>(match[2]).value_or(0);
            progress.bytesDone && percentage != 0)
            progress.bytesTotal = *progress.bytesDone * 100 / percentage;
        begin = match[0].second;
    }

    if (boost::regex_search(begin, end, match, filesLeft) &&
        !boost::regex_search(match[0].second, end, filesLeft))
        progress.filesToCheck = ToNumber<uint32_t>(match[2]);
    return progress;
}
} // namespace

RsyncProgress parseProgressLine(std::string_view line)
{
    try
    {
        return MatchLine(line.data(), line.data() + line.size());
    }
    catch (const std::runtime_error&)
    {
        // The matcher gives up on a line that is too costly, which no progress line is.
        return {};
    }
}

bool SaysSourceIsMissing(std::string_view line)
{
    // The sending side's words, with or without its role; the receiving side names itself, and never takes
    // these steps.
    static const boost::regex missing(
        R"(rsync: (\[sender\] )?(link_stat|change_dir) ".*" (\(in [^)]*\) )?failed: No such file or directory \(2\))");
    try
    {
        return boost::regex_match(line.data(), line.data() + line.size(), missing);
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
}

const wchar_t* RsyncExitCodeText(int32_t exitCode)
{
    const auto found = std::ranges::find(ExitCodeTexts, exitCode, &ExitCodeText::code);
    return found == ExitCodeTexts.end() ? L"Generic error occurred" : found->text;
}
