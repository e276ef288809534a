#pragma once

#include <cstdint>
#include <string>

/// The library's block sizes, which the bare loops take too.
inline constexpr size_t ShareBlockSize = 32 * 1024;
inline constexpr size_t ServiceChunkSize = 32786;

/// How a bare loop writes each file.
enum class BareWrite
{
    InPlace,
    /// Beside the target, which the complete file is then renamed over, so that the target is always either
    /// old or complete. The library gives that guarantee.
    Replacing,
};

/// Copies a folder of a share to `target` with no more than the work needs: it lists the tree, creates its
/// folders, and copies each file in blocks with CreateFile, ReadFile and WriteFile, keeping the file's time.
/// Throws when a call fails.
void BareShareCopy(const std::wstring& source, const std::wstring& target, BareWrite how);

/// The same over the web service at 127.0.0.1:`port`: one list request for the package, then one download
/// request for each file, each a WinINet POST on one connection, read in chunks and written to the file.
void BareServiceCopy(uint16_t port, const std::wstring& package, const std::wstring& target, BareWrite how);
