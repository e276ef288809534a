#include "jobs/transport/LocalFiles.h"

#include "foundation/files/FileFind.h"
#include "foundation/files/Path.h"

WriteLocalEntity::Existing LocalFiles::existing(const std::wstring& path)
{
    using enum WriteLocalEntity::Existing;

    const std::wstring folder = ParentFolder(path);
    const std::wstring key = ComparableName(folder);
    auto entry = folders_.find(key);
    if (entry == folders_.end())
        entry = folders_.emplace(key, list(folder)).first;

    Names& names = entry->second;
    return !names || !names->insert(ComparableName(path.substr(folder.size()))).second ? Possible : None;
}

LocalFiles::Names LocalFiles::list(const std::wstring& folder)
{
    std::unordered_set<std::wstring> names;
    FileFind search;
    bool found = search.FindFirst(JoinPath(folder, L"*"));
    // A folder that is not there holds nothing yet.
    if (!found && search.GetError() == ERROR_PATH_NOT_FOUND)
        return names;

    for (; found; found = search.FindNext())
    {
        const std::wstring name = search.GetFileName();
        names.insert(ComparableName(name));
        names.insert(ComparableName(search.GetShortName()));
        if (const std::optional<std::wstring> target = WriteLocalEntity::GetTargetName(name))
            names.insert(ComparableName(*target));
    }
    if (!search.ReachedEnd())
        return std::nullopt;
    return names;
}
