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

/// The test for every relative name from outside: appended to a folder, does it stay in there?
/// It refuses ".." levels, colons, UNC and device paths, device names in any level (also with an extension)
/// and control characters. Either separator counts, and one at the start is harmless.
bool StaysInsideFolder(std::wstring_view name);

/// Whether a relative name has no level but dots and blanks, so that it does not lead into its folder.
bool NamesFolderItself(std::wstring_view name);

/// A relative name in the one spelling that all its spellings share: in upper case, with single backslashes,
/// and without the dots and blanks that Windows drops.
std::wstring ComparableName(std::wstring_view name);

/// What follows `folder` in `path`, without separators at its start. None when the path is neither the folder
/// nor below it. Letter case and a closing separator of the folder do not count.
std::optional<std::wstring> CutFolderPrefix(std::wstring_view path, std::wstring_view folder);
