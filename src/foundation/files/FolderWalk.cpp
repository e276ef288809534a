#include "foundation/files/FolderWalk.h"

#include "foundation/files/Path.h"

namespace
{
struct Level
{
    size_t pathLength = 0;
    std::vector<std::wstring> subfolders{};
    size_t next = 0;
};
} // namespace

bool WalkFolders(const std::wstring& root, const EnterFolder& enter, const LeaveFolder& leave)
{
    std::wstring path = root;
    std::vector<Level> levels;
    const auto descend = [&] {
        levels.push_back({.pathLength = path.size()});
        return enter(path, levels.back().subfolders);
    };

    bool goesOn = descend();
    while (goesOn && !levels.empty())
    {
        Level& level = levels.back();
        path.resize(level.pathLength);
        if (level.next < level.subfolders.size())
        {
            path = JoinPath(path, level.subfolders[level.next++]);
            goesOn = descend();
        }
        else
        {
            levels.pop_back();
            goesOn = leave(path);
        }
    }
    return goesOn;
}
