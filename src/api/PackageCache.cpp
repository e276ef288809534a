#include "api/DepotQuestions.h"
#include "foundation/config/TransportConfig.h"
#include "foundation/files/Files.h"
#include "foundation/files/Path.h"
#include "foundation/text/Text.h"
#include "jobs/ComJobManager.h"
#include "jobs/cache/ComCacheManager.h"
#include "jobs/factory/ComJobFactory.h"

#include <vector>

namespace
{
struct GlobalMemoryCloser
{
    void operator()(void* memory) const { GlobalFree(memory); }
};

template <class Element>
using GlobalArray = UniqueResource<Element*, GlobalMemoryCloser>;

template <class Element>
GlobalArray<Element> AllocateForHost(size_t count)
{
    GlobalArray<Element> memory(static_cast<Element*>(GlobalAlloc(GMEM_ZEROINIT, count * sizeof(Element))));
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

wchar_t** CopyNamesForHost(const std::vector<CacheItem>& items)
{
    GlobalArray<wchar_t*> array = AllocateForHost<wchar_t*>(items.size());
    std::vector<GlobalArray<wchar_t>> names;
    for (const CacheItem& item : items)
    {
        names.push_back(AllocateForHost<wchar_t>(item.name.size() + 1));
        item.name.copy(names.back().get(), item.name.size());
    }

    for (size_t index = 0; index < names.size(); ++index)
        array.get()[index] = names[index].release();
    return array.release();
}

bool HasName(const wchar_t* packageName)
{
    return !OrEmpty(packageName).empty() || ApiLog.fail(L" Package name is empty");
}

/// The check file's full path from the package's path on.
std::optional<std::wstring> PathFromPackageOn(const wchar_t* packagePath, const wchar_t* checkFile)
{
    if (OrEmpty(checkFile).empty())
    {
        ApiLog.error(L"CheckFile is Empty");
        return std::nullopt;
    }

    const std::optional<std::wstring> full = GetFullPath(checkFile);
    if (!full)
    {
        ApiLog.error(L"could not create full path name for ", checkFile, L". ", LastErrorText());
        return std::nullopt;
    }

    const size_t start = full->find(packagePath);
    if (start == std::wstring::npos)
    {
        ApiLog.error(L"CheckFile must be a part of the package. CheckFile ", *full, L". Package ",
                     packagePath);
        return std::nullopt;
    }
    return full->substr(start);
}

/// A package whose check file cannot be fetched counts as current: the agent must work without its depot.
bool DiffersFromDepot(const std::wstring& checkFile, const std::wstring& pathFromPackage)
{
    const std::wstring folder = ParentFolder(pathFromPackage);
    const std::wstring name = FileNameOf(pathFromPackage);
    const std::wstring searchDir =
        CutFolderPrefix(folder, TransportConfig::Instance().GetLocalDirPackage()).value_or(folder);
    const std::wstring scratch = GetTransportTempDir();
    const std::wstring localDir = JoinPath(scratch, searchDir);
    if (!AskDepot(ComJobFactory::createFileCheckJob, localDir.c_str(), searchDir.c_str(), name.c_str())
             .succeeded)
        return false;

    const std::wstring copy = JoinPath(localDir, name);
    const bool identical = FilesAreIdentical(checkFile, copy);
    DeleteFileAndEmptyParents(scratch, copy);
    return !identical;
}

void StartPackageJob(const PackageJobRequest& request, int32_t userData)
{
    JobPtr job = ComJobFactory::createPackageJob(request);
    if (!job)
        return;

    job->userData = userData;
    ComJobManager::getInstance().addJob(std::move(job));
}
} // namespace

int32_t PackageExist(const wchar_t* packageName)
{
    return RunExport(L"PackageExist", EntryLine::BeforeCheck, [&] {
        return HasName(packageName) && ComCacheManager::getInstance().packageExists(packageName);
    });
}

int32_t DeletePackage(const wchar_t* packageName)
{
    return RunExport(L"DeletePackage", EntryLine::BeforeCheck, [&] {
        return HasName(packageName) && ComCacheManager::getInstance().deletePackage(packageName);
    });
}

void MarkPackageAsInstalled(const wchar_t* packageName)
{
    RunExport(L"MarkPackageAsInstalled", EntryLine::BeforeCheck, [&] {
        if (HasName(packageName))
            ComCacheManager::getInstance().markInstalled(packageName);
    });
}

int32_t EnableCheckCacheExpiration(int32_t enable)
{
    return RunExport(L"EnableCheckCacheExpiration", EntryLine::BeforeCheck, [&] {
        ComCacheManager::getInstance().setExpirationEnabled(enable == 1);
        return true;
    });
}

int32_t PackageCached_syn(PackageJobRequest* request, const wchar_t* checkFile, int32_t userData)
{
    return RunExport(L"PackageCached_syn", EntryLine::BeforeCheck, [&] {
        if (!Require(request, L"package request") || !Require(request->packagePath, L"package path"))
            return false;

        const std::optional<std::wstring> pathFromPackage =
            PathFromPackageOn(request->packagePath, checkFile);
        if (!pathFromPackage)
            return false;

        const bool cached = PackageExist(request->packageName);
        ApiLog.info(L"Package ", request->packageName, cached ? L" exist" : L" does not exist");

        const bool current = cached && !DiffersFromDepot(checkFile, *pathFromPackage);
        if (current || userData == 0)
        {
            ApiLog.info(L"No package to get");
            return current;
        }

        ApiLog.info(L"Get Package started");
        request->forceDownload = 1;
        StartPackageJob(*request, userData);
        return false;
    });
}

int32_t GetCachedItems(wchar_t*** names)
{
    return RunExport(L"GetCachedItems", EntryLine::BeforeCheck, [&] {
        if (!Require(names, L"place for the names"))
            return 0;

        const std::vector<CacheItem> items = ComCacheManager::getInstance().listItems();
        if (!items.empty())
            *names = CopyNamesForHost(items);
        return static_cast<int32_t>(items.size());
    });
}
