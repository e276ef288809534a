#pragma once

#include "foundation/system/Handle.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

/// The time of the files that tests write, unless they name one.
inline constexpr int64_t SomeTime = 1'700'000'040;

/// Bytes without a short period, so that a block in the wrong place shows.
std::string Bytes(size_t count, unsigned seed = 1);

/// Every file below a folder with its content, and every empty folder with a closing "/". Names use "/".
using Tree = std::map<std::wstring, std::string>;

/// A folder that a test fills and looks into. Names may use either separator. A failed change throws.
class Folder
{
public:
    explicit Folder(std::wstring path) : path_(std::move(path)) {}

    /// A subfolder, which need not exist.
    Folder operator/(const std::wstring& name) const { return Folder(path(name)); }
    std::wstring path(const std::wstring& name = L"") const;
    /// The same place as a share reaches it: the path after "\\localhost\" or "\\127.0.0.1\".
    std::wstring sharePath(const std::wstring& name = L"") const;

    /// Creates missing folders. Answers the file's path.
    std::wstring write(const std::wstring& name, const std::string& content, int64_t time = SomeTime) const;
    void write(const Tree& tree, int64_t time = SomeTime) const;
    std::wstring makeFolder(const std::wstring& name = L"") const;
    void makeLink(const std::wstring& name, const Folder& target) const;
    /// Removes a file, or a folder with all that it holds.
    void remove(const std::wstring& name = L"") const;
    /// Keeps a file open, so that it can be read but neither replaced nor deleted.
    UniqueHandle lock(const std::wstring& name, DWORD sharing = FILE_SHARE_READ) const;

    bool exists(const std::wstring& name = L"") const;
    std::optional<std::string> read(const std::wstring& name) const;
    std::optional<int64_t> time(const std::wstring& name) const;
    Tree tree() const;

private:
    std::wstring longPath(const std::wstring& name) const { return L"\\\\?\\" + path(name); }

    std::wstring path_;
};

/// This test's own folder, which scripts/lib/run-test makes and removes. The process's temporary folder is
/// its subfolder "temp".
const Folder& Scratch();
