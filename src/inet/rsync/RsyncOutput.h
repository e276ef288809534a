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

namespace RsyncExitCode
{
inline constexpr int32_t Success = 0;
inline constexpr int32_t SocketError = 10;
inline constexpr int32_t PartialTransfer = 23; ///< What a missing file ends in.
} // namespace RsyncExitCode

const wchar_t* RsyncExitCodeText(int32_t exitCode);
