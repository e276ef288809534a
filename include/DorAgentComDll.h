/* DorAgentComDll: the transport library of the software-distribution agent.
 *
 * This header is plain C and works with any x64 Windows compiler. Texts are NUL-terminated UTF-16.
 */
#ifndef DORAGENTCOMDLL_H
#define DORAGENTCOMDLL_H

#include <assert.h>
#include <guiddef.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/* Marks the exported C++ classes. The plain functions are exported from a list. */
#ifdef DORAGENTCOMDLL_BUILD
#define DOR_API __declspec(dllexport)
#else
#define DOR_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Codes ----------------------------------------------------------------------------------------------
 */

/** The level of a trace line. */
enum
{
    DOR_TRACE_INFORMATION = 1,
    DOR_TRACE_WARNING = 2,
    DOR_TRACE_ERROR = 3
};

/** The state of a job. */
enum
{
    DOR_JOB_QUEUED = 0,
    DOR_JOB_RUNNING = 2,
    DOR_JOB_SUSPENDED = 3,
    DOR_JOB_CANCELLED = 4,
    DOR_JOB_FAILED = 6,
    DOR_JOB_SUCCEEDED = 7
};

/** Why a job failed: JobStatusInfo::errorCode, and the negative results of the _syn functions. */
enum
{
    DOR_ERROR_UNREACHABLE = -1,
    DOR_ERROR_NO_TOKEN = -2,
    DOR_ERROR_NO_JOB = -3, /**< Only as a result: the request was refused, and no job ran. */
    DOR_ERROR_DISK_SPACE = -4,
    DOR_ERROR_BANDWIDTH = -5,
    DOR_ERROR_ACCESS_DENIED = -6,
    DOR_ERROR_NAME_NOT_FOUND = -7
};

/* ---- Records --------------------------------------------------------------------------------------------
 */

/** What is known of a job. A text that is longer than its field is left empty. */
typedef struct JobStatusInfo
{
    int32_t state;
    wchar_t message[260]; /**< After DOR_ERROR_BANDWIDTH: "measured,minimum" in Kbit/s. */
    uint64_t filesTotal;
    uint64_t filesDone;
    uint64_t bytesTotal;
    uint64_t bytesDone; /**< Only what this job moved: unchanged files and resumed parts add nothing. */
    wchar_t resultPath[260];
    uint64_t reserved;
    /** 0, a DOR_ERROR code or a Windows error. The code of a failed attempt stays when the next protocol
     *  succeeds, so judge a job by its state. */
    int32_t errorCode;
    wchar_t protocol[260];
    wchar_t depotServer[260];
} JobStatusInfo;

/** One package download. */
typedef struct PackageJobRequest
{
    GUID jobId;
    int32_t priority;          /**< The queued download with the smallest number starts first. */
    int64_t expirationTime;    /**< Seconds in the cache. 0: for ever; -1: CacheItemExpiration. */
    const wchar_t* servername; /**< NULL or empty: the server that the library chose. */
    int32_t minBandwidth;      /**< Has no effect; the configuration's MinBandwidth decides. */
    const wchar_t* username;   /**< NULL or empty: the account that the library chose. */
    const wchar_t* password;   /**< Plain or protected. Taken only with a user name. */
    /** Required: a folder below LocalDirPackage, as a full path or relative to it. */
    const wchar_t* packagePath;
    const wchar_t* packageName;     /**< Required: the package's key in the cache. */
    const wchar_t* packageVersion;  /**< Required, but may be empty. */
    const wchar_t* packageRevision; /**< Required, but may be empty. */
    const void* reserved;
    const wchar_t* singleFile; /**< May be NULL. The whole package is fetched even when it names a file. */
    int32_t forceDownload;     /**< PackageCached_syn sets it to 1 when it starts the download. */
} PackageJobRequest;

typedef struct FileExistEntry
{
    wchar_t* path;  /**< In: a file below LocalDirPackage. Out: rewritten in place, relative to that. */
    int32_t status; /**< Out: 1 the depot has the file, 0 it has not; -1 or 0 for a path outside the cache. */
} FileExistEntry;

typedef struct FileExistStruct
{
    uint32_t count;
    FileExistEntry* entries;
} FileExistStruct;

typedef struct FilePermEntry
{
    const wchar_t* package; /**< The package's path. */
    wchar_t* checkFile;     /**< In: a path that contains `package`. Out: rewritten to begin with it. */
    int32_t result;         /**< Out: 1 the user may read the file, else 0. */
} FilePermEntry;

typedef struct GetFilesPermStruct
{
    uint32_t count;
    const wchar_t* user;
    const wchar_t* domain;
    int32_t sessionId;
    FilePermEntry* entries;
} GetFilesPermStruct;

/* ---- Callbacks ------------------------------------------------------------------------------------------
 * What a callback receives is valid only during the call. A callback must not throw.
 */

/** Receives every trace line: on any thread, on several at once, and under the library's locks. It must not
 *  call the library. */
typedef void (*TraceCallback)(int32_t level, const wchar_t* text, uint32_t length);

/** Called when a job starts and when it ends, also for _syn jobs and the library's own server checks.
 *
 *  It runs on the thread that starts or ends the job, under the job manager's lock. It may call the
 *  functions that do not wait for a job. It must not call a _syn function, InitDorComDll, DeinitDorComDll,
 *  ReloadConfigData, SetConfigMode or TriggerPolling, nor wait for a thread that calls the library. */
typedef void (*JobNotifyCallback)(const GUID* jobId, int32_t state, const JobStatusInfo* status,
                                  int32_t userData);

/** Called with type 1 on the thread that has set or removed a machine environment variable. It must not
 *  call the library. */
typedef void (*ChangeNotifyCallback)(int32_t type);

/** Receives one datagram, on the library's UDP thread. */
typedef void (*UdpReceiveCallback)(const char* data, uint32_t length);

/** Receives one message of up to 2048 bytes, on the library's pipe thread. */
typedef void (*PipeReceiveCallback)(const char* data, uint32_t length);

#ifdef __cplusplus
}
#endif

/* ---- The layout of the records is part of the interface -------------------------------------------------
 */

#define DOR_ASSERT_SIZE(record, size) static_assert(sizeof(record) == (size), #record)
#define DOR_ASSERT_OFFSET(record, field, offset) static_assert(offsetof(record, field) == (offset), #field)

DOR_ASSERT_SIZE(JobStatusInfo, 2136);
DOR_ASSERT_OFFSET(JobStatusInfo, message, 4);
DOR_ASSERT_OFFSET(JobStatusInfo, filesTotal, 528);
DOR_ASSERT_OFFSET(JobStatusInfo, filesDone, 536);
DOR_ASSERT_OFFSET(JobStatusInfo, bytesTotal, 544);
DOR_ASSERT_OFFSET(JobStatusInfo, bytesDone, 552);
DOR_ASSERT_OFFSET(JobStatusInfo, resultPath, 560);
DOR_ASSERT_OFFSET(JobStatusInfo, reserved, 1080);
DOR_ASSERT_OFFSET(JobStatusInfo, errorCode, 1088);
DOR_ASSERT_OFFSET(JobStatusInfo, protocol, 1092);
DOR_ASSERT_OFFSET(JobStatusInfo, depotServer, 1612);

DOR_ASSERT_SIZE(PackageJobRequest, 120);
DOR_ASSERT_OFFSET(PackageJobRequest, priority, 16);
DOR_ASSERT_OFFSET(PackageJobRequest, expirationTime, 24);
DOR_ASSERT_OFFSET(PackageJobRequest, servername, 32);
DOR_ASSERT_OFFSET(PackageJobRequest, minBandwidth, 40);
DOR_ASSERT_OFFSET(PackageJobRequest, username, 48);
DOR_ASSERT_OFFSET(PackageJobRequest, password, 56);
DOR_ASSERT_OFFSET(PackageJobRequest, packagePath, 64);
DOR_ASSERT_OFFSET(PackageJobRequest, packageName, 72);
DOR_ASSERT_OFFSET(PackageJobRequest, packageVersion, 80);
DOR_ASSERT_OFFSET(PackageJobRequest, packageRevision, 88);
DOR_ASSERT_OFFSET(PackageJobRequest, singleFile, 104);
DOR_ASSERT_OFFSET(PackageJobRequest, forceDownload, 112);

DOR_ASSERT_SIZE(FileExistEntry, 16);
DOR_ASSERT_OFFSET(FileExistEntry, status, 8);
DOR_ASSERT_SIZE(FileExistStruct, 16);
DOR_ASSERT_OFFSET(FileExistStruct, entries, 8);

DOR_ASSERT_SIZE(FilePermEntry, 24);
DOR_ASSERT_OFFSET(FilePermEntry, checkFile, 8);
DOR_ASSERT_OFFSET(FilePermEntry, result, 16);
DOR_ASSERT_SIZE(GetFilesPermStruct, 40);
DOR_ASSERT_OFFSET(GetFilesPermStruct, user, 8);
DOR_ASSERT_OFFSET(GetFilesPermStruct, domain, 16);
DOR_ASSERT_OFFSET(GetFilesPermStruct, sessionId, 24);
DOR_ASSERT_OFFSET(GetFilesPermStruct, entries, 32);

#undef DOR_ASSERT_SIZE
#undef DOR_ASSERT_OFFSET

#endif
