#include "support/Folder.h"

#include "support/Linux.h"

#include <algorithm>
#include <bit>
#include <random>
#include <stdexcept>

namespace
{
constexpr std::wstring_view ScratchRoot = L"C:\\scratch\\";
constexpr int64_t TicksBefore1970 = 116'444'736'000'000'000;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

void Require(bool worked, const std::string& action, const std::wstring& path)
{
    if (!worked)
        throw std::runtime_error("The test could not " + action + " " + ToUtf8(path));
}

void Collect(const Folder& root, const std::wstring& prefix, Tree& tree)
{
    WIN32_FIND_DATAW entry{};
    const UniqueSearch search(FindFirstFileW((L"\\\\?\\" + root.path(prefix + L"*")).c_str(), &entry));
    const size_t before = tree.size();
    for (bool found = static_cast<bool>(search); found; found = FindNextFileW(search.get(), &entry))
    {
        const std::wstring name = entry.cFileName;
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            tree[prefix + name] = root.read(prefix + name).value_or("(unreadable)");
        else if (name != L"." && name != L"..")
            Collect(root, prefix + name + L"/", tree);
    }
    if (tree.size() == before && !prefix.empty())
        tree[prefix] = "";
}
} // namespace

std::string Bytes(size_t count, unsigned seed)
{
    std::minstd_rand generator(seed);
    std::string bytes(count, '\0');
    std::ranges::generate(bytes, [&] { return static_cast<char>(generator() >> 8); });
    return bytes;
}

std::wstring Folder::path(const std::wstring& name) const
{
    std::wstring joined = name.empty() ? path_ : path_ + L"\\" + name;
    std::ranges::replace(joined, L'/', L'\\');
    return joined;
}

std::wstring Folder::sharePath(const std::wstring& name) const
{
    return path(name).substr(ScratchRoot.size());
}

std::wstring Folder::write(const std::wstring& name, const std::string& content, int64_t time) const
{
    const size_t last = name.find_last_of(L"\\/");
    makeFolder(last == std::wstring::npos ? L"" : name.substr(0, last));

    const UniqueHandle file(CreateFileW(longPath(name).c_str(), GENERIC_WRITE, ShareAll, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const auto fileTime = std::bit_cast<FILETIME>(time * 10'000'000 + TicksBefore1970);
    DWORD written = 0;
    Require(WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                SetFileTime(file.get(), nullptr, nullptr, &fileTime),
            "write", path(name));
    return path(name);
}

void Folder::write(const Tree& tree, int64_t time) const
{
    for (const auto& [name, content] : tree)
    {
        if (name.ends_with(L'/'))
            makeFolder(name.substr(0, name.size() - 1));
        else
            write(name, content, time);
    }
}

std::wstring Folder::makeFolder(const std::wstring& name) const
{
    const std::wstring full = longPath(name) + L"\\";
    if (!exists(name))
    {
        for (size_t end = full.find(L'\\', 7); end != std::wstring::npos; end = full.find(L'\\', end + 1))
            CreateDirectoryW(full.substr(0, end).c_str(), nullptr);
        Require(exists(name), "create", path(name));
    }
    return path(name);
}

void Folder::makeLink(const std::wstring& name, const Folder& target) const
{
    // Wine cannot make a junction, but it shows a Linux link to a folder as one.
    Require(RunLinux({"ln", "-s", LinuxPath(target.path()), LinuxPath(path(name))}) == 0, "link", path(name));
}

void Folder::remove(const std::wstring& name) const
{
    Require(RunLinux({"rm", "-rf", LinuxPath(path(name))}) == 0, "remove", path(name));
}

UniqueHandle Folder::lock(const std::wstring& name, DWORD sharing) const
{
    UniqueHandle file(
        CreateFileW(longPath(name).c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr));
    Require(static_cast<bool>(file), "lock", path(name));
    return file;
}

bool Folder::exists(const std::wstring& name) const
{
    return GetFileAttributesW(longPath(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::string> Folder::read(const std::wstring& name) const
{
    const UniqueHandle file(
        CreateFileW(longPath(name).c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
        return std::nullopt;

    std::string content(GetFileSize(file.get(), nullptr), '\0');
    DWORD count = 0;
    ReadFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &count, nullptr);
    content.resize(count);
    return content;
}

std::optional<int64_t> Folder::time(const std::wstring& name) const
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(longPath(name).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    return (std::bit_cast<int64_t>(data.ftLastWriteTime) - TicksBefore1970) / 10'000'000;
}

Tree Folder::tree() const
{
    Tree tree;
    Collect(*this, L"", tree);
    return tree;
}

const Folder& Scratch()
{
    static const Folder scratch = [] {
        const wchar_t* name = _wgetenv(L"DOR_TEST_SCRATCH");
        if (!name)
            throw std::runtime_error("Run the tests through scripts/test");

        Folder folder(std::wstring(ScratchRoot) + name);
        const std::wstring temp = folder.makeFolder(L"temp");
        SetEnvironmentVariableW(L"TMP", temp.c_str());
        SetEnvironmentVariableW(L"TEMP", temp.c_str());
        return folder;
    }();
    return scratch;
}
