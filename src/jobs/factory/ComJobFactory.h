#pragma once

#include "jobs/ComJobInvoker.h"

#include <optional>
#include <string>

/// Turns requests into jobs, and starts none of them. A creator that refuses a request traces why and answers
/// null. Every creator refuses a name that would lead out of its folder. Text pointers may be null.
namespace ComJobFactory
{
JobPtr createPackageJob(const PackageJobRequest& request);
/// `name` is the user, the computer or the configuration.
JobPtr createConfigJob(const GUID& id, ConfigFileType type, const std::wstring& name,
                       const std::wstring& domain);
JobPtr createGetAddFileJob(const GUID& id, const wchar_t* fileName);
JobPtr createGetAddFilesJob(const GUID& id, const wchar_t* fileName);
JobPtr createGetInvConfigJob(const GUID& id);
/// Without a local folder the file lies in the configured LocalDirLog.
JobPtr createLogJob(const GUID& id, const wchar_t* localDir, const wchar_t* fileName);
JobPtr createInvFileJob(const GUID& id, const std::wstring& fileName);
JobPtr createMessageJob(const GUID& id, const wchar_t* message);

/// `path` is a file's place in the package cache.
JobPtr createFileExistsJob(const GUID& id, const wchar_t* path);
/// Rewrites the paths in the host's record, and marks those outside the package cache.
JobPtr createFileArrayExistsJob(const GUID& id, FileExistStruct* list);
JobPtr createFileCheckJob(const GUID& id, const wchar_t* localDir, const wchar_t* searchDir,
                          const wchar_t* fileName);
JobPtr createFilePermJob(const GUID& id, const wchar_t* package, const wchar_t* checkFile,
                         const wchar_t* user, const wchar_t* domain, uint32_t sessionId);
/// Rewrites the check files in the host's record, also those before an entry that it refuses.
JobPtr createCheckPermArrayJob(const GUID& id, GetFilesPermStruct* list);
/// The job uses exactly this server and account, also where they are empty.
JobPtr createCheckServerJob(const GUID& id, const std::wstring& server, const std::wstring& user,
                            const std::wstring& password, bool useToken);

/// Registers the file's handle. The caller releases it unless the job succeeds.
JobPtr createOpenRemoteFileJob(const GUID& id, const wchar_t* fileName, uint32_t cacheSeconds,
                               uint32_t access, uint32_t share, uint32_t mode);
JobPtr createReadRemoteFileJob(const GUID& id, uint32_t handleId);
JobPtr createWriteRemoteFileJob(const GUID& id, uint32_t handleId, const std::wstring& text);
JobPtr createCloseRemoteFileJob(const GUID& id, uint32_t handleId);
} // namespace ComJobFactory
