#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

/// What one line of rsync's output says about the transfer. Most lines say nothing.
struct RsyncProgress
{
    std::optional<uint32_t> filesTotal;
    std::optional<uint32_t> filesToCheck;
    /// Both are those of the current file. The total is worked out from a rounded percentage.
    std::optional<uint64_t> bytesDone;
    std::optional<uint64_t> bytesTotal;
};

RsyncProgress parseProgressLine(std::string_view line);

/// Whether the line is the sending side's word that it has no file or folder of the name that was asked for.
/// rsync ends with a partial transfer then, but also after many a failure of another kind.
bool SaysSourceIsMissing(std::string_view line);

namespace RsyncExitCode
{
inline constexpr int32_t Success = 0;
inline constexpr int32_t SocketError = 10;
inline constexpr int32_t PartialTransfer = 23; ///< What a missing file ends in, among others.
} // namespace RsyncExitCode

const wchar_t* RsyncExitCodeText(int32_t exitCode);
