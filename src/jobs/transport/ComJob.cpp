#include "jobs/transport/ComJob.h"

#include "foundation/files/FileFind.h"
#include "foundation/files/Files.h"
#include "foundation/files/FolderWalk.h"
#include "foundation/files/Path.h"
#include "foundation/text/Concat.h"
#include "foundation/text/Text.h"
#include "jobs/cache/ComCacheManager.h"
#include "jobs/transport/DepotContents.h"

#include <algorithm>
#include <span>

namespace
{
constexpr Tracer Log{L"Job"};

enum class Links
{
    Follow,
    ListOnly,
};

/// Without `control`, no cancel ends the walk. A walk that fails keeps its error line in `failure`.
bool ScanTree(const std::wstring& root, Links links, const JobControl* control, FileList& list,
              std::wstring& failure)
{
    const auto fail = [&](const auto&... parts) {
        failure = Concat(parts...);
        return Log.fail(failure);
    };
    std::vector<bool> holdsFile; // One for each folder that the walk is in.

    const auto enter = [&](const WalkedFolder& folder, std::vector<std::wstring>& subfolders) {
        FileFind search;
        bool found = !folder.path.empty() && search.FindFirst(JoinPath(folder.path, L"*.*"));
        if (!found && !DirectoryExists(folder.path))
            return fail(L"Directory ", folder.path, L" does not exist");

        holdsFile.push_back(false);
        for (; found; found = search.FindNext())
        {
            if (control && !control->waitWhileSuspended())
                return false;
            if (search.IsDots())
                continue;

            const std::wstring name = JoinPath(folder.relative, search.GetFileName());
            holdsFile.back() = holdsFile.back() || !search.IsDirectory();
            if (!search.IsDirectory())
                list.Add(name, search.GetSize(), search.GetLastWriteTime());
            else if (links == Links::ListOnly && search.MatchesAttributes(FILE_ATTRIBUTE_REPARSE_POINT))
                list.Add(name + L'\\', 0, 0, true);
            else
                subfolders.push_back(search.GetFileName());
        }
        return search.ReachedEnd() ||
               fail(L"Could not list directory ", folder.path, L". ", GetErrorText(search.GetError()));
    };
    const auto leave = [&](const WalkedFolder& folder) {
        if (!holdsFile.back() && !folder.relative.empty())
            list.Add(folder.relative + L'\\', 0, 0, true);
        holdsFile.pop_back();
        return true;
    };
    return WalkFolders(root, enter, leave);
}

/// True when the depot lacked any of the entries, and they may be deleted. A deletion that fails keeps its
/// error line in `failure`, and the others go on.
bool DeleteLocalEntriesNotOnServer(const DepotContents& depot, const std::wstring& root, FileList local,
                                   const std::function<bool()>& mayDelete, std::wstring& failure)
{
    std::erase_if(local, [&](const FileListEntry& entry) { return depot.holds(entry); });
    local.Sort();
    for (const FileListEntry& entry : local)
    {
        const std::wstring path = TrimRight(JoinFoundName(root, entry.name), L"\\");
        if (!PathExists(path))
            continue;
        if (!mayDelete())
            return false;

        const wchar_t* kind = entry.isDirectory ? L"directory " : L"file ";
        Log.info(L"Delete local ", kind, path, L" because it does not exist on the server site");
        if (entry.isDirectory ? DeleteDirectoryTree(path) : RemoveFile(path))
            continue;
        // What stays would pass for part of a current package. One that has gone meanwhile is no loss.
        const std::wstring reason = LastErrorText();
        if (PathExists(path))
        {
            failure = Concat(L"Could not delete local ", kind, path, L". ", reason);
            Log.error(failure);
        }
    }
    return !local.empty();
}
} // namespace

bool CheckListedNames(const FileList& list)
{
    const FileListEntry* entry = list.FindEscapingEntry();
    return !entry || Log.fail(L"The file list holds a name that leads out of its folder: ", entry->name);
}

ComJob::ComJob(const JobContext& context, std::wstring_view component)
    : jobId(context.jobId), description(context.description), monitor(context.monitor),
      control(context.control), log(component)
{
}

ComJob::~ComJob()
{
    if (spaceReserved_)
        Log.guard([this] { ComCacheManager::getInstance().releaseSpace(jobId); });
}

TransferThrottle ComJob::makeThrottle() const
{
    return {description.getNumber(JobKey::Throttling), control.cancelled()};
}

bool ComJob::scanLocalDir(const std::wstring& folder, FileList& list) const
{
    // A depot may be put together from links, as a distributed file system is.
    std::wstring failure;
    return ScanTree(folder, Links::Follow, &control, list, failure);
}

bool ComJob::reserveDiskSpace(const FileList& list)
{
    if (!CheckListedNames(list))
        return false;

    // Summing opens every local file, which is not worth it when nobody looks at the sum.
    ComCacheManager& cache = ComCacheManager::getInstance();
    if (cache.checksFreeSpace())
    {
        const int64_t missing = std::max<int64_t>(list.BytesMissing(description.getLocalRoot()), 0);
        spaceReserved_ = cache.reserveSpace(jobId, static_cast<uint64_t>(missing));
        if (!spaceReserved_)
        {
            lastError = L"Could not reservere disk space for package ";
            monitor.errorCode = JobErrorCode::DiskSpace;
            return Log.fail(lastError, description.getPackageName());
        }
    }

    // Only after the reservation, which may delete the package to make room: its files are then all fetched
    // anew.
    if (description.jobType == JobType::Package)
        description.packageItemsFound = cache.itemsOf(description.getPackageName());
    return true;
}

bool ComJob::aboutToChangeLocalFiles()
{
    if (description.jobType != JobType::Package || packageWithdrawn_)
        return true;

    // Items that came since the download looked count too; for rsync, which reserves no space, these are the
    // first that it finds.
    const std::wstring name = description.getPackageName();
    std::vector<CacheItem> found;
    packageWithdrawn_ = ComCacheManager::getInstance().withdrawPackage(name, &withdrawnItems_, &found);
    std::vector<CacheItem>& known = description.packageItemsFound;
    for (CacheItem& item : found)
    {
        if (std::ranges::find(known, item.id, &CacheItem::id) == known.end())
            known.push_back(std::move(item));
    }
    return packageWithdrawn_ || fail(L"Could not withdraw package ", name, L" from the cache");
}

void ComJob::changedNothingAfterAll()
{
    if (!packageWithdrawn_)
        return;

    ComCacheManager::getInstance().restorePackage(description.getPackageName(), withdrawnItems_);
    withdrawnItems_.clear();
    packageWithdrawn_ = false;
}

bool ComJob::deleteLocalFilesNotOnServer(FileList& serverList, OnCancel onCancel)
{
    serverList.Sort();
    if (serverList.FindEscapingEntry())
        return true;

    const DepotContents depot(serverList);
    const std::wstring root = description.getLocalRoot();

    // A folder is listed only when it holds no file, so one that the first pass empties goes in the second.
    for (int pass = 0; pass < 2; ++pass)
    {
        FileList local;
        // What the folder holds beyond the depot's files would pass for part of a current package.
        if (std::wstring failure;
            !ScanTree(root, Links::ListOnly, onCancel == OnCancel::Stop ? &control : nullptr, local, failure))
        {
            if (!failure.empty())
                lastError = failure;
            return false;
        }
        bool mayDelete = true;
        std::wstring undeleted;
        const bool deletedAny = DeleteLocalEntriesNotOnServer(
            depot, root, std::move(local), [&] { return mayDelete = aboutToChangeLocalFiles(); }, undeleted);
        if (!undeleted.empty())
        {
            lastError = undeleted;
            return false;
        }
        if (!deletedAny)
            return mayDelete;
    }
    return true;
}

bool ComJob::createListedDirectory(const FileListEntry& entry)
{
    const std::wstring folder =
        WithBackslashes(JoinPath(description.getLocalRoot(), TrimRight(entry.name, PathSeparators)));
    return CreateDirectoryPath(folder, PathNames::Directory) ||
           fail(L"Directory ", folder, L" does not exist");
}

void ComJob::deleteIfNotExist(const std::wstring& localPath) const
{
    if (!description.isParameterTrue(JobKey::DeleteIfNotExist) || !PathExists(localPath))
        return;

    RemoveFile(localPath);
    log.info(L"Deleting local file ", localPath, L" because it does not exist on the server");
}

bool ComJob::lookUpEachFile(const std::function<Presence(const std::wstring& name)>& lookUp)
{
    const FileExistStruct* list = description.attachment.existList;
    if (!list)
        return fail(L"FileExistStruct is empty");

    monitor.filesTotal = list->count;
    const std::span entries(list->entries, list->count);
    for (FileExistEntry& entry : entries)
    {
        if (entry.status == FileExistStatus::OutsideCache)
            continue;
        if (!control.waitWhileSuspended())
            return false;

        const Presence presence = lookUp(entry.path);
        entry.status = presence == Presence::Found ? FileExistStatus::Found : FileExistStatus::Missing;
        ++monitor.filesDone;
        if (presence == Presence::Unknown)
            return false;
    }

    // Only now, because after a failure the marks alone keep the next protocol away from those paths.
    for (FileExistEntry& entry : entries)
    {
        if (entry.status == FileExistStatus::OutsideCache)
            entry.status = FileExistStatus::Missing;
    }
    return true;
}
