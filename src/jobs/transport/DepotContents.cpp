#include "jobs/transport/DepotContents.h"

#include "foundation/files/Path.h"
#include "foundation/files/WriteLocalEntity.h"

DepotContents::DepotContents(const FileList& listing)
{
    for (const FileListEntry& entry : listing)
    {
        hasInfName_ = hasInfName_ || IsInfName(entry.name);

        const std::wstring name = ComparableName(entry.name);
        if (!entry.isDirectory)
            files_.insert(name);

        std::wstring folder = entry.isDirectory ? name : ParentFolder(name);
        while (!folder.empty() && folders_.insert(folder).second)
            folder = ParentFolder(folder);
    }
}

bool DepotContents::holds(const FileListEntry& local) const
{
    // Any inf name on the depot keeps all local ones.
    if (hasInfName_ && IsInfName(local.name))
        return true;
    // A depot's name reaches the file that Windows reads in it, so no listed entry lands at such a name.
    if (!WindowsReadsAsItStands(local.name))
        return false;
    if (local.isDirectory)
        return folders_.contains(ComparableName(local.name));
    if (files_.contains(ComparableName(local.name)))
        return true;

    const std::optional<std::wstring> target = WriteLocalEntity::GetTargetName(local.name);
    return target && files_.contains(ComparableName(*target));
}
