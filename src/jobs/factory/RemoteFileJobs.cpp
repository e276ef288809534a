#include "jobs/factory/Creators.h"

#include "foundation/text/Text.h"
#include "jobs/ComJobManager.h"

namespace ComJobFactory
{
namespace
{
JobPtr createJobOnHandle(const GUID& id, JobType type, const wchar_t* jobName, uint32_t handleId,
                         const std::wstring& text = {})
{
    ComJobManager& manager = ComJobManager::getInstance();
    const std::shared_ptr<TokenFile> file = manager.fileHandles().getFileHandle(handleId);
    if (!file)
        return refuse(L" could not create ", jobName, L": no valid handle-Id.");
    if (manager.findJobByFileHandleId(handleId))
        return refuse(L" could not create ", jobName, L": job for handle-Id running.");

    ComJobDescription description(type, JobKind::Single);
    description.attachment.remoteFile = file;
    description.setParameter(JobKey::RemoteFileName, file->name);
    // Writing nothing in its place would wipe the file.
    if (!description.setData(text))
        return refuse(L" could not create ", jobName, L": the text cannot be converted.");

    Log.info(jobName, L" for file ", file->name, L" with handle ", handleId, L".");
    return makeJob(id, std::move(description));
}
} // namespace

JobPtr createOpenRemoteFileJob(const GUID& id, const wchar_t* fileName, uint32_t cacheSeconds,
                               uint32_t access, uint32_t share, uint32_t mode)
{
    if (OrEmpty(fileName).empty())
        return refuse(L" could not create JobOpenRemoteFile_syn: no filename.");

    FileHandleTable& handles = ComJobManager::getInstance().fileHandles();
    if (handles.isFileOpen(fileName))
        return refuse(L" File handle for file always exists.");

    ComJobDescription description(JobType::OpenRemoteFile, JobKind::Single);
    description.setParameter(JobKey::RemoteFileName, fileName);
    description.setParameter(JobKey::FileAccess, access);
    description.setParameter(JobKey::FileShare, share);
    description.setParameter(JobKey::FileMode, mode);
    description.setParameter(JobKey::ConnectionCacheTime, cacheSeconds);
    if (!checkNames(description))
        return nullptr;

    description.attachment.remoteFile = handles.openFileHandle(fileName, static_cast<int32_t>(cacheSeconds));
    if (!description.attachment.remoteFile)
        return refuse(L" could not create JobOpenRemoteFile_syn: no free handle-Id.");

    Log.info(L"JobOpenRemoteFile for ", fileName, L".");
    return makeJob(id, std::move(description));
}

JobPtr createReadRemoteFileJob(const GUID& id, uint32_t handleId)
{
    return createJobOnHandle(id, JobType::ReadRemoteFile, L"JobReadRemoteFile_syn", handleId);
}

JobPtr createWriteRemoteFileJob(const GUID& id, uint32_t handleId, const std::wstring& text)
{
    return createJobOnHandle(id, JobType::WriteRemoteFile, L"JobWriteRemoteFile_syn", handleId, text);
}

JobPtr createCloseRemoteFileJob(const GUID& id, uint32_t handleId)
{
    return createJobOnHandle(id, JobType::CloseRemoteFile, L"JobCloseRemoteFile_syn", handleId);
}
} // namespace ComJobFactory
