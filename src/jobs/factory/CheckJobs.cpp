#include "jobs/factory/Creators.h"

#include "foundation/config/TransportConfig.h"
#include "foundation/files/Files.h"
#include "foundation/files/Path.h"
#include "foundation/text/Text.h"

#include <span>

namespace ComJobFactory
{
namespace
{
/// A path's place below the package cache.
std::optional<std::wstring> makeRelativeToBase(const std::wstring& path, const std::wstring& base)
{
    const std::optional<std::wstring> full = GetFullPath(path);
    if (!full)
        Log.error(L"GetFullPathName failed for ", path, L". ", LastErrorText());

    std::optional<std::wstring> relative = CutFolderPrefix(full.value_or(L""), base);
    if (!relative || relative->empty())
    {
        Log.error(L" Job File Exist will not be executed for ", full.value_or(L""), L". Must be ", base);
        return std::nullopt;
    }
    return checkName(*relative) ? relative : std::nullopt;
}

/// The check file's path from its package on.
std::optional<std::wstring> checkFileInPackage(const wchar_t* package, const wchar_t* checkFile)
{
    const size_t start =
        package && checkFile ? std::wstring_view(checkFile).find(package) : std::wstring::npos;
    if (start == std::wstring::npos)
    {
        Log.error(L"CheckFile must be a part of the package. CheckFile ", checkFile, L". Package ", package);
        return std::nullopt;
    }

    std::wstring relative = checkFile + start;
    return checkName(relative) ? std::optional(std::move(relative)) : std::nullopt;
}

/// False when the host's text has no room for the new one, which only a relative path can lead to.
bool rewriteInPlace(wchar_t* text, const std::wstring& replacement)
{
    const size_t length = std::wstring_view(text).size();
    return replacement.size() <= length && CopyToBuffer(replacement, text, length + 1);
}

void setAccountToCheck(ComJobDescription& description, const wchar_t* user, const wchar_t* domain,
                       uint32_t sessionId)
{
    description.setParameter(JobKey::PermUsername, OrEmpty(user));
    description.setParameter(JobKey::PermDomainname, OrEmpty(domain));
    description.setParameter(JobKey::PermSessionID, sessionId);
}
} // namespace

JobPtr createFileExistsJob(const GUID& id, const wchar_t* path)
{
    if (OrEmpty(path).empty())
        return refuse(L" could not create Job File Exist: no pathname");

    Log.info(L"Job File Exists created for ", path);
    const auto relative = makeRelativeToBase(path, TransportConfig::Instance().GetLocalDirPackage());
    return relative ? makeJob(id, describeFile(JobType::FileExists, GetTransportTempDir(), *relative))
                    : nullptr;
}

JobPtr createFileArrayExistsJob(const GUID& id, FileExistStruct* list)
{
    Log.info(L"Job GetAddFilesArray create");
    const std::wstring cache = TransportConfig::Instance().GetLocalDirPackage();
    for (FileExistEntry& entry : list ? std::span(list->entries, list->count) : std::span<FileExistEntry>())
    {
        const auto relative = makeRelativeToBase(OrEmpty(entry.path), cache);
        const bool inCache = relative && rewriteInPlace(entry.path, *relative);
        entry.status = inCache ? FileExistStatus::Missing : FileExistStatus::OutsideCache;
    }

    ComJobDescription description(JobType::FileExists, JobKind::List);
    description.attachment.existList = list;
    description.setParameter(JobKey::LocalDir, GetTransportTempDir());
    return makeJob(id, std::move(description));
}

JobPtr createFileCheckJob(const GUID& id, const wchar_t* localDir, const wchar_t* searchDir,
                          const wchar_t* fileName)
{
    if (!localDir || !searchDir || !fileName)
        return refuse(L" could not create Job File Check: not alle parameters provided");

    Log.info(L"Job File Check create");
    ComJobDescription description = describeFile(JobType::FileCheck, localDir, fileName);
    description.setParameter(JobKey::SearchDir, searchDir);
    return makeJob(id, std::move(description));
}

JobPtr createFilePermJob(const GUID& id, const wchar_t* package, const wchar_t* checkFile,
                         const wchar_t* user, const wchar_t* domain, uint32_t sessionId)
{
    if (!package)
        return refuse(L" could not create Job Perm: no package");
    if (!checkFile)
        return refuse(L" could not create Job Perm: no filename");
    if (!user)
        return refuse(L" could not create Job Perm: no username");

    const std::optional<std::wstring> relative = checkFileInPackage(package, checkFile);
    if (!relative)
        return nullptr;

    Log.info(L"Job File Perm create");
    ComJobDescription description(JobType::FilePermission, JobKind::Single);
    description.setParameter(JobKey::RemoteFileName, *relative);
    setAccountToCheck(description, user, domain, sessionId);
    return makeJob(id, std::move(description));
}

JobPtr createCheckPermArrayJob(const GUID& id, GetFilesPermStruct* list)
{
    Log.info(L"Job JobCheckPermArray create");
    ComJobDescription description(JobType::FilePermission, JobKind::List);
    if (!list)
        return makeJob(id, std::move(description));

    for (FilePermEntry& entry : std::span(list->entries, list->count))
    {
        entry.result = 0;
        const std::optional<std::wstring> relative = checkFileInPackage(entry.package, entry.checkFile);
        if (!relative || !rewriteInPlace(entry.checkFile, *relative))
            return nullptr;
    }

    description.attachment.permissionList = list;
    setAccountToCheck(description, list->user, list->domain, static_cast<uint32_t>(list->sessionId));
    return makeJob(id, std::move(description));
}

JobPtr createCheckServerJob(const GUID& id, const std::wstring& server, const std::wstring& user,
                            const std::wstring& password, bool useToken)
{
    Log.info(L"Job JobCheckServer create");
    ComJobDescription description(JobType::ServerCheck, JobKind::ServerCheck);
    description.setParameter(JobKey::Servername, server);
    description.setParameter(JobKey::Username, user);
    description.setParameter(JobKey::Password, password);
    description.resolveCredentials();
    description.useToken = useToken;
    return makeJob(id, std::move(description), JobPriority::High);
}
} // namespace ComJobFactory
