#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::wstring_view PathSeparators = L"\\/";

/// `folder`, a backslash unless the folder is empty or ends in one, and `name`.
std::wstring JoinPath(std::wstring_view folder, std::wstring_view name);

/// What stands before the last backslash; empty when there is none.
std::wstring ParentFolder(std::wstring_view path);
/// What stands after the last backslash.
std::wstring FileNameOf(std::wstring_view path);

std::wstring WithBackslashes(std::wstring path);
std::wstring WithSlashes(std::wstring path);

/// The form in which every local path goes to the system. It has the long-path prefix when it has `limit`
/// characters or more, and when its last level bears a device's name ("COM1.log", "aux"), so that it reaches
/// the file of that name in its folder, never the device; such a path is made full first.
std::wstring ToLongPath(const std::wstring& path, size_t limit = MAX_PATH);

/// The path resolved against the current folder, without "." and "..". A last level with a device's name
/// stays the name of a file in its folder. None, with the thread's last error set, when the system cannot
/// resolve it.
std::optional<std::wstring> GetFullPath(const std::wstring& path);

/// Whether a plain path reaches each level of a relative name as it stands: no level ends in a dot or a
/// blank, which Windows drops there, and the last one names no device.
bool WindowsReadsAsItStands(std::wstring_view name);

/// `folder` and a relative name that a listing of it found, such as one that another program wrote. The path
/// reaches the entry of that very name: where a plain path would not (`WindowsReadsAsItStands`), it is the
/// long form of the full folder and the name, which the system takes without dropping a dot or a blank. A
/// name from a host or a depot goes to JoinPath() instead, to mean what Windows reads in it.
std::wstring JoinFoundName(std::wstring_view folder, std::wstring_view name);

/// The test for every relative name from outside: appended to a folder, does it stay in there?
/// It refuses ".." levels, colons, UNC and device paths, device names in any level (also with an extension)
/// and control characters. Either separator counts, and one at the start is harmless.
bool StaysInsideFolder(std::wstring_view name);

/// Whether a relative name has no level but dots and blanks, so that it does not lead into its folder.
bool NamesFolderItself(std::wstring_view name);

/// A relative name from a host or a depot as Windows reads it in a plain path: with single backslashes, and
/// each level without the dots and blanks at its end, so that the levels of nothing else go.
std::wstring AsWindowsReadsIt(std::wstring_view name);

/// A relative name in the one spelling that all its spellings share: as Windows reads it, in upper case.
std::wstring ComparableName(std::wstring_view name);

/// What follows `folder` in `path`, without separators at its start. None when the path is neither the folder
/// nor below it. Letter case and a closing separator of the folder do not count.
std::optional<std::wstring> CutFolderPrefix(std::wstring_view path, std::wstring_view folder);
