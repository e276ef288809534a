#pragma once

#include <functional>
#include <string>
#include <vector>

/// A folder that the walk is in: its path, and that path below the root (empty for the root). A level that a
/// plain path would not reach makes the path a long one (JoinFoundName), so only `relative` keeps the root's
/// spelling in front.
struct WalkedFolder
{
    const std::wstring& path;
    const std::wstring& relative;
};

/// Does the work on the way into a folder, and names the subfolders that the walk is to go into.
using EnterFolder = std::function<bool(const WalkedFolder& folder, std::vector<std::wstring>& subfolders)>;
/// Does the work on the way out, after that of all subfolders.
using LeaveFolder = std::function<bool(const WalkedFolder& folder)>;

/// Walks a tree depth first, and stops with false as soon as a step answers false. It does not recurse,
/// because a path has room for more levels than the stack of a host's thread has.
[[nodiscard]] bool WalkFolders(const std::wstring& root, const EnterFolder& enter, const LeaveFolder& leave);
