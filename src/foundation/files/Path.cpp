#include "foundation/files/Path.h"

#include "foundation/text/Concat.h"
#include "foundation/text/Text.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr std::wstring_view LongPathPrefix = L"\\\\?\\";
constexpr std::wstring_view DevicePathPrefix = L"\\\\.\\";

/// What Windows drops from the end of a name.
constexpr std::wstring_view DroppedAtTheEnd = L". ";

bool IsSeparator(wchar_t character)
{
    return character == L'\\' || character == L'/';
}

std::vector<std::wstring_view> Levels(std::wstring_view name)
{
    std::vector<std::wstring_view> levels;
    while (!name.empty())
    {
        const size_t end = std::min(name.find_first_of(PathSeparators), name.size());
        if (end > 0)
            levels.push_back(name.substr(0, end));
        name.remove_prefix(std::min(end + 1, name.size()));
    }
    return levels;
}

bool LeadsUpward(std::wstring_view level)
{
    return level.starts_with(L"..") && level.find_first_not_of(DroppedAtTheEnd) == std::wstring_view::npos;
}

/// Windows also counts these digits in the name of a port.
bool IsPortDigit(wchar_t character)
{
    return (character >= L'1' && character <= L'9') || character == L'\u00B9' || character == L'\u00B2' ||
           character == L'\u00B3';
}

/// These names mean a device in whatever folder they stand, and whatever extension follows them.
bool IsDeviceName(std::wstring_view level)
{
    const std::wstring name = ToUpper(TrimRight(level.substr(0, level.find(L'.')), DroppedAtTheEnd));
    const bool isPort =
        name.size() == 4 && (name.starts_with(L"COM") || name.starts_with(L"LPT")) && IsPortDigit(name[3]);
    return isPort || name == L"CON" || name == L"PRN" || name == L"AUX" || name == L"NUL" ||
           name == L"CONIN$" || name == L"CONOUT$";
}

std::wstring_view LastLevel(std::wstring_view path)
{
    return path.substr(path.find_last_of(PathSeparators) + 1);
}

/// Whether the system takes the path, given as it is, for a device.
bool NamesDevice(const std::wstring& path)
{
    return !path.starts_with(LongPathPrefix) && !path.starts_with(DevicePathPrefix) &&
           IsDeviceName(LastLevel(path));
}

bool EndsInDroppedCharacter(std::wstring_view level)
{
    return level != L"." && level != L".." && DroppedAtTheEnd.find(level.back()) != std::wstring_view::npos;
}

/// The long form of a full path. Behind the prefix the system no longer turns slashes into backslashes or a
/// run of them into one.
std::wstring LongFormOf(const std::wstring& full)
{
    std::wstring longPath = Concat(LongPathPrefix, full.find_first_of(PathSeparators) == 0 ? L"UNC\\" : L"");
    for (const wchar_t character : WithBackslashes(full))
    {
        if (character != L'\\' || !longPath.ends_with(L'\\'))
            longPath += character;
    }
    return longPath;
}

/// What the system makes of a path, "." and ".." levels resolved. None, with the thread's last error set,
/// when it cannot.
std::optional<std::wstring> SystemFullPath(const std::wstring& path)
{
    std::wstring full(GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
    if (full.empty())
        return std::nullopt;

    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return std::nullopt;

    full.resize(length);
    return full;
}
} // namespace

std::wstring JoinPath(std::wstring_view folder, std::wstring_view name)
{
    return EnsureDelimiter(std::wstring(folder), L'\\').append(name);
}

std::wstring ParentFolder(std::wstring_view path)
{
    const size_t last = path.rfind(L'\\');
    return std::wstring(path.substr(0, last == std::wstring_view::npos ? 0 : last));
}

std::wstring FileNameOf(std::wstring_view path)
{
    return std::wstring(path.substr(path.rfind(L'\\') + 1));
}

std::wstring WithBackslashes(std::wstring path)
{
    std::ranges::replace(path, L'/', L'\\');
    return path;
}

std::wstring WithSlashes(std::wstring path)
{
    std::ranges::replace(path, L'\\', L'/');
    return path;
}

std::wstring ToLongPath(const std::wstring& path, size_t limit)
{
    if (path.starts_with(LongPathPrefix))
        return path;

    const bool namesDevice = NamesDevice(path);
    if (path.size() < limit && !namesDevice)
        return path;

    // A plain path with such a name means the device in whatever folder, so only a full one names the file.
    const std::optional<std::wstring> full = namesDevice ? GetFullPath(path) : path;
    return full ? LongFormOf(*full) : path;
}

std::optional<std::wstring> GetFullPath(const std::wstring& path)
{
    if (!NamesDevice(path))
        return SystemFullPath(path);

    // The system would answer with the device, so it resolves only the folder, and the name is joined to that
    // without the dots and blanks that Windows drops from its end.
    const std::wstring_view name = LastLevel(path);
    const std::wstring_view folder = std::wstring_view(path).substr(0, path.size() - name.size());
    const std::optional<std::wstring> fullFolder =
        SystemFullPath(folder.empty() ? L"." : std::wstring(folder));
    if (!fullFolder)
        return std::nullopt;
    return JoinPath(*fullFolder, TrimRight(name, DroppedAtTheEnd));
}

bool WindowsReadsAsItStands(std::wstring_view name)
{
    return std::ranges::none_of(Levels(name), EndsInDroppedCharacter) && !IsDeviceName(LastLevel(name));
}

std::wstring JoinFoundName(std::wstring_view folder, std::wstring_view name)
{
    std::wstring joined = JoinPath(folder, name);
    if (joined.starts_with(LongPathPrefix) || joined.starts_with(DevicePathPrefix) ||
        WindowsReadsAsItStands(name))
        return joined;

    // The system would drop those dots and blanks as it makes the path full, so it resolves only the folder.
    const std::optional<std::wstring> fullFolder =
        SystemFullPath(folder.empty() ? L"." : std::wstring(folder));
    return fullFolder ? LongFormOf(JoinPath(*fullFolder, name)) : joined;
}

bool StaysInsideFolder(std::wstring_view name)
{
    if (std::ranges::any_of(name, [](wchar_t character) { return character < L' ' || character == L':'; }))
        return false;
    if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1]))
        return false;

    const std::vector<std::wstring_view> levels = Levels(name);
    if (levels.empty())
        return true;
    return levels.front() != L"??" && std::ranges::none_of(levels, IsDeviceName) &&
           std::ranges::none_of(levels, LeadsUpward);
}

bool NamesFolderItself(std::wstring_view name)
{
    return name.find_first_not_of(L"\\/. ") == std::wstring_view::npos;
}

std::wstring AsWindowsReadsIt(std::wstring_view name)
{
    std::wstring joined;
    for (std::wstring_view level : Levels(name))
    {
        level = level.substr(0, level.find_last_not_of(DroppedAtTheEnd) + 1);
        if (!level.empty())
            joined.append(joined.empty() ? L"" : L"\\").append(level);
    }
    return joined;
}

std::wstring ComparableName(std::wstring_view name)
{
    return ToUpper(AsWindowsReadsIt(name));
}

std::optional<std::wstring> CutFolderPrefix(std::wstring_view path, std::wstring_view folder)
{
    const std::wstring prefix = WithBackslashes(TrimRight(folder, PathSeparators));
    if (!EqualsIgnoreCase(WithBackslashes(std::wstring(path.substr(0, prefix.size()))), prefix))
        return std::nullopt;

    const std::wstring_view rest = path.substr(prefix.size());
    if (!rest.empty() && !IsSeparator(rest.front()))
        return std::nullopt;
    return TrimLeft(rest, PathSeparators);
}
