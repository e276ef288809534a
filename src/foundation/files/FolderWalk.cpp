#include "foundation/files/FolderWalk.h"

#include "foundation/files/Path.h"

namespace
{
struct Level
{
    std::wstring path;
    std::wstring relative;
    std::vector<std::wstring> subfolders{};
    size_t next = 0;
};
} // namespace

bool WalkFolders(const std::wstring& root, const EnterFolder& enter, const LeaveFolder& leave)
{
    std::vector<Level> levels;
    const auto descend = [&](std::wstring path, std::wstring relative) {
        levels.push_back({.path = std::move(path), .relative = std::move(relative)});
        Level& level = levels.back();
        return enter({level.path, level.relative}, level.subfolders);
    };

    bool goesOn = descend(root, L"");
    while (goesOn && !levels.empty())
    {
        Level& level = levels.back();
        if (level.next < level.subfolders.size())
        {
            const std::wstring& name = level.subfolders[level.next++];
            goesOn = descend(JoinFoundName(level.path, name),
                             level.relative.empty() ? name : JoinPath(level.relative, name));
        }
        else
        {
            const Level left = std::move(level);
            levels.pop_back();
            goesOn = leave({left.path, left.relative});
        }
    }
    return goesOn;
}
