/* DorAgentComDll: the transport library of the software-distribution agent.
 *
 * This header is plain C, from C99 on, and C++, for any x64 Windows compiler. A MinGW-w64 host links the
 * import library libDorAgentComDll.dll.a (see the README). Texts are NUL-terminated UTF-16.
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
    uint64_t filesTotal;  /**< Folders that the list names count too, here and in filesDone. */
    uint64_t filesDone;
    uint64_t bytesTotal;
    /** Unchanged files add nothing; a resumed part counts with some protocols. Over the web service the
     *  list's answer counts too, so that it can end above bytesTotal. */
    uint64_t bytesDone;
    wchar_t resultPath[260];
    uint64_t reserved;
    /** 0, a DOR_ERROR code or a Windows error. The code of a failed attempt stays when the next protocol
     *  succeeds, so judge a job by its state. */
    int32_t errorCode;
    /** The last attempt's: "SMB", "FTP", "BITS", "RSYNC", "HTTP" for an HTTP entry, and "HTTP" or "HTTPS" for
     *  the web service, never ProtoAsString's "WSHTTP". "Protocol not set" before the first attempt. */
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
    /** In: a full path, as for FileExists_syn. Out: rewritten in place, relative to LocalDirPackage. */
    wchar_t* path;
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
 *  call the library, since the call may need a lock that the tracing thread holds. */
typedef void (*TraceCallback)(int32_t level, const wchar_t* text, uint32_t length);

/** Called when a job starts and when it ends, also for _syn jobs and the library's own server checks.
 *
 *  The start of a job that begins at once comes on the caller's own thread, before the request returns; that
 *  of a queued job on the thread that frees its place: that of a job that has just ended, or of a _syn caller
 *  that has just collected its own. The end comes on the job's own thread, which is the library's, or, for a
 *  job that could get no thread, on the caller's, before the request returns. Both run under the job
 *  manager's lock. The callback may call the functions that do not wait
 *  for a job. It must not call a _syn function, InitDorComDll, DeinitDorComDll, ReloadConfigData,
 *  SetConfigMode or TriggerPolling, nor wait for a thread that calls the library. */
typedef void (*JobNotifyCallback)(const GUID* jobId, int32_t state, const JobStatusInfo* status,
                                  int32_t userData);

/** Called with type 1 on the thread that has set or removed a machine environment variable. It must not
 *  call the library. */
typedef void (*ChangeNotifyCallback)(int32_t type);

/** Receives one datagram of 1 to 2048 bytes, without a closing NUL, on the library's UDP thread. It may call
 *  the library, except for DeinitDorComDll. The shutdown waits until it returns. */
typedef void (*UdpReceiveCallback)(const char* data, uint32_t length);

/** The same for one message of 0 to 2048 bytes, on the library's pipe thread. */
typedef void (*PipeReceiveCallback)(const char* data, uint32_t length);

/* ---- Functions ------------------------------------------------------------------------------------------
 * Unless a function says otherwise:
 *  - it answers 1 for success and 0 for a refusal or failure, and traces the reason;
 *  - it refuses to work while the library is not initialised;
 *  - any thread may call it, also several at once;
 *  - it keeps no pointer that it is given, and refuses NULL where it needs a value;
 *  - it refuses a name that would lead out of its folder, such as one with "..".
 */

/* Life cycle. Call InitDorComDll, Init_syn and DeinitDorComDll while no other call is under way. */

/** Reads the configuration, chooses a depot server and prepares the local folders. It succeeds also when no
 *  server answers. A NULL path keeps the configuration that was read before. Both callbacks may be NULL. */
int32_t InitDorComDll(const wchar_t* configPath, JobNotifyCallback notify, TraceCallback trace);

/** InitDorComDll without callbacks and without a result. */
void Init_syn(const wchar_t* configPath);

/** Drops the queued jobs, cancels the others and returns when every thread of the library has ended. Call it
 *  before the DLL is unloaded. The library can be initialised again afterwards. */
int32_t DeinitDorComDll(void);

/** Reads a configuration file again, for example after GetConfig. On failure the old settings stay. */
int32_t ReloadConfigData(const wchar_t* configPath);

/** Switches to the section "Transport_<mode>", or to "Transport" for NULL, and checks the server again.
 *  Before initialisation it answers 0, but still selects the section that InitDorComDll will read. */
int32_t SetConfigMode(const wchar_t* mode);

/** Checks for a depot server now, and waits for the outcome. `reason` is for the trace and may be NULL. */
int32_t TriggerPolling(const wchar_t* reason);

/* Requests that return at once. 1 means that a job with the host's id was started or queued; the
 * JobNotifyCallback tells how it ends. An id that is in use is refused, and so is a task that is running. */

/** Makes the package's folder equal to the depot's, and registers it in the cache. That comes before the
 *  notification of the job's end, so that PackageExist answers 1 once the host hears of the success. */
int32_t GetPackage(const PackageJobRequest* request);
int32_t GetDDS(const GUID* jobId);

/** For these four, a file that the depot lacks fails the job; over SMB, HTTP and the web service its local
 *  copy is deleted too. Each needs a domain: NULL or empty is refused, and so is a NULL or empty user. A NULL
 *  computer is this one. Without DDCMultipleFiles all users share one DDC file, and all computers another
 *  (see docs/machine.md). */
int32_t GetDDCUser(const GUID* jobId, const wchar_t* user, const wchar_t* domain);
int32_t GetDDCComputer(const GUID* jobId, const wchar_t* computer, const wchar_t* domain);
int32_t GetVarUser(const GUID* jobId, const wchar_t* user, const wchar_t* domain);
int32_t GetVarComputer(const GUID* jobId, const wchar_t* computer, const wchar_t* domain);

/** Stores the depot's <name>.xml over the configuration file in use. ReloadConfigData puts it into effect.
 *  The depot's copy is judged by its time alone: when it carries the time of the file in use, to the second,
 *  that file stays as it is, whatever the copy holds, and the job (or GetConfig_syn) succeeds. */
int32_t GetConfig(const GUID* jobId, const wchar_t* name);
int32_t GetAdditionalFile(const GUID* jobId, const wchar_t* fileName);
/** Fetches the whole folder of additional files, whatever `name` is; it may be NULL. */
int32_t GetAdditionalFiles(const GUID* jobId, const wchar_t* name);
/** Fetches the folder of the inventory configuration. */
int32_t GetInvConfig(const GUID* jobId);

/** Uploads a file of `localDir`, or of LocalDirLog for NULL, to the depot's log folder. `remoteDir` has no
 *  effect. */
int32_t PutLog(const GUID* jobId, const wchar_t* localDir, const wchar_t* remoteDir, const wchar_t* fileName);
/** Uploads a file of LocalDirInv. */
int32_t SendInvFile(const GUID* jobId, const wchar_t* fileName);
/** Uploads a text to the depot's log folder, as the UTF-8 file <job id>.msg. */
int32_t PushMessage(const GUID* jobId, const wchar_t* message);

/* Job control. A job is unknown once its end has been notified. */

/** The job halts after its current block, which may still land after SuspendJob has answered. A download's
 *  block is at most 32 KiB over SMB, 32,786 bytes over the web service and 16 KiB over HTTP and FTP; an
 *  upload halts after a block of 4 KiB over HTTP and FTP, and runs to its end over SMB and the web service,
 *  which send a file in one piece. A block comes as fast as the line brings it, so a depot that stalls holds
 *  the halt up to the connection's time-out. rsync's program is halted at once, a BITS job in the service's
 *  own time. A second SuspendJob answers 0, and so does ResumeJob for a job that is not suspended. Between
 *  two attempts the job halts too, but both functions answer 0. */
int32_t SuspendJob(const GUID* jobId);
int32_t ResumeJob(const GUID* jobId);
/** A started job ends with its notification; a queued one is dropped without any. A job that has reached its
 *  last state keeps it: the answer is then 0, also while its end is still being notified. */
int32_t CancelJob(const GUID* jobId);
int32_t GetJobStatus(const GUID* jobId, JobStatusInfo* status);
/** For a running job 1 is the lowest thread priority and 3 the highest. A queued job takes its new place in
 *  the queue, where the smallest number comes first, and the answer is 0. */
int32_t SetJobPriority(const GUID* jobId, uint32_t priority);
int32_t GetJobPriority(const GUID* jobId, int32_t* priority);
/** Whether the job runs or is queued. Works without initialisation. */
int32_t IsJobExist(const GUID* jobId);
/** Whether any job runs, a server check included. Works without initialisation. */
int32_t IsTransportActive(void);

/* Requests that wait for their job. They answer 1, a DOR_ERROR code or 0; while the library is not
 * initialised, 0.
 *
 * `path` receives the local file, also after a failure when an older copy is there. It has room for
 * `capacity` characters with the NUL. A path is never cut short: one that does not fit leaves the buffer
 * empty and turns a success into 0. Paths of 260 characters or more are not reported at all. */

int32_t GetDDS_syn(wchar_t* path, uint32_t capacity);
/** For these two, a NULL user asks for the file of this computer. Both need a domain: NULL or empty answers
 *  DOR_ERROR_NO_JOB. A file that the depot lacks answers 0; `path` is empty where its copy was deleted. */
int32_t GetDDC_syn(const wchar_t* user, const wchar_t* domain, wchar_t* path, uint32_t capacity);
int32_t GetVar_syn(const wchar_t* user, const wchar_t* domain, wchar_t* path, uint32_t capacity);
int32_t GetConfig_syn(const wchar_t* name, wchar_t* path, uint32_t capacity);
int32_t GetAdditionalFile_syn(const wchar_t* fileName, wchar_t* path, uint32_t capacity);
int32_t GetAdditionalFiles_syn(const wchar_t* name);
int32_t PutLog_syn(const wchar_t* fileName);
int32_t SendInvFile_syn(const wchar_t* fileName);
/** Uploads the files of LocalDirInv one by one, and deletes each one that has arrived. */
void SendInvFiles_syn(void);

/* Questions to the depot. They wait for their job and answer 1 for yes, 0 for no or for a refused request,
 * and a negative DOR_ERROR code when the depot could not be asked. Since the code of a failed attempt stays,
 * a no that a later protocol gave may come as that negative code too. The host's records are written until
 * the call returns. */

/** Whether the depot has the package file whose local place is `path`, a full path below LocalDirPackage
 *  such as C:\Agent\packages\Editor\setup.inf. A relative path is taken from the process's current folder,
 *  so that a bare name such as setup.inf is refused with 0, the same answer as no. Over HTTP, BITS and rsync
 *  the depot sends the whole file for the check, which the library drops; the share, FTP and the web service
 *  only look the file up. */
int32_t FileExists_syn(const wchar_t* path);
/** The same; the two numbers have no effect. */
int32_t FileExists_syn1(const wchar_t* path, int32_t unused1, int32_t unused2);
/** 1 when every entry holds its answer. */
int32_t FileArrayExists_syn(FileExistStruct* files);

/** Whether a user may read a file of a package on the depot. `package` is the package's path below the
 *  depot's package folder, and `checkFile` must contain it. `domain` may be NULL. */
int32_t GetReadOnFile_syn(const wchar_t* package, const wchar_t* checkFile, const wchar_t* user,
                          const wchar_t* domain);
int32_t GetReadOnFile02_syn(const wchar_t* package, const wchar_t* checkFile, const wchar_t* user,
                            const wchar_t* domain, int32_t sessionId);
/** Read the entries' results: over SMB the answer is only that of the last entry. */
int32_t CheckPermArray_syn(GetFilesPermStruct* files);

/* Text files in the depot's token folder: over SMB the folder Tokens of the depot server's share Ostrale$
 * (\\<server>\Ostrale$\Tokens), which no configuration element names; over the web service the depot's
 * Tokens. They wait and answer 1, 0 for a refusal or a failure, or a negative DOR_ERROR code when the depot
 * could not be asked. One call at a time works on a handle. The texts travel as narrow text of the process's
 * locale. */

/** Opens or creates a file. `access`, `share` and `mode` are CreateFile's access, sharing and flags and
 * attributes, such as 0 or FILE_ATTRIBUTE_NORMAL. `mode` is no creation disposition: the file is opened, or
 * created when it is missing, whatever it says. Over SMB the three go to CreateFile as they are, and a value
 * that it refuses fails the open with its Windows error; the web service hands them to the depot. The
 * handle lives for `cacheSeconds`, until it is closed, or until the library is shut down. */
int32_t OpenRemoteFile_syn(const wchar_t* name, uint32_t cacheSeconds, uint32_t access, uint32_t share,
                           uint32_t mode, int32_t* handleId);
/** The text is cut to `capacity` - 3 characters. */
int32_t ReadRemoteFile_syn(uint32_t handleId, wchar_t* text, uint32_t capacity);
/** Replaces the file's content. */
int32_t WriteRemoteFile_syn(uint32_t handleId, const wchar_t* text);
int32_t CloseRemoteFile_syn(uint32_t handleId);
/** Does nothing and answers 0. */
int32_t ReadAll_syn(void);

/* The package cache. Names compare exactly. */

/** 1 when the package is cached. From the moment a download starts to change its folder until a download
 *  of it has succeeded, it is not, here nor in GetCachedItems, so that a package left half new never passes
 *  for current; DeletePackage still removes it. An rsync run withdraws it as its program starts, and gives it
 *  back when the program ended without having begun the transfer. */
int32_t PackageExist(const wchar_t* packageName);
/** 1 when the package and its folder are gone. It leaves the catalogue even when the folder cannot go. */
int32_t DeletePackage(const wchar_t* packageName);
/** An installed package may be deleted to make room for a download. */
void MarkPackageAsInstalled(const wchar_t* packageName);
/** 1 lets packages expire, as they do at first; any other value keeps them. */
int32_t EnableCheckCacheExpiration(int32_t enable);

/** 1 when the package is cached and its file `checkFile` equals the depot's, or the depot cannot be asked.
 *  Otherwise 0; a `userData` other than 0 then starts the download, whose notifications carry it.
 *  `checkFile` is the full local path of a file of the package, such as C:\Agent\packages\Editor\setup.inf
 *  for the packagePath Editor. A relative path is taken from the process's current folder, so that a bare
 *  name is refused with 0, like a path that does not contain packagePath, and starts nothing. */
int32_t PackageCached_syn(PackageJobRequest* request, const wchar_t* checkFile, int32_t userData);

/** Answers the number of cached packages. Unless that is 0, `*names` receives an array of their names. The
 *  host frees each name and then the array with GlobalFree. */
int32_t GetCachedItems(wchar_t*** names);

/* Drives and SMB sessions. The library remembers one drive, the last that it connected. One thread at a time
 * calls these. */

/** Connects a share to a free drive letter. The answer, such as "Z:", stays the library's and is valid until
 *  the next call; NULL on failure. */
const wchar_t* OpenSmbConnection(const wchar_t* share, const wchar_t* user, const wchar_t* password);
/** Connects the depot's package share. `drive` has room for 3 characters. 0 while a drive is connected. */
int32_t MapDrive(wchar_t* drive);
bool UnmapDrive(void);
/** 1 keeps the library's SMB sessions open, also past its shutdown. Works without initialisation. */
void KeepSMBConnectionsOpen(int32_t keep);

/* Notifications and channels. */

/** Replaces the callback, which outlasts a shutdown. Both work without initialisation. */
void RegisterNotification(ChangeNotifyCallback callback);
void UnregisterNotification(void);

/** Opens the UDP socket, which the three senders need too, and listens on port 10043 of every IPv4 address
 *  until the shutdown. Empty datagrams and those over 2048 bytes are dropped. Once the socket is open, even
 *  when the port was taken, a further call only replaces the callback and answers 0. The callback may be
 *  NULL. A failure is not traced. */
int32_t ListenPort(UdpReceiveCallback callback);
/** Answers the last datagram that the callback was given: sends to port 10042 of its sender. 1 when sent;
 *  -1 when not, also for a length of 0 and before the first datagram. A failed send is not traced. */
int32_t SendUDPMessage(const char* data, uint32_t length);
/** These two send "<MAC address> 2 <text>" and "<MAC address> 6 <text>", as narrow text of the process's
 *  locale, to port 10042 of the server in the machine variable DorvaneServer. NULL is the empty text. They
 *  answer 1 whether or not the datagram went out; a failure shows only in the trace. */
int32_t SendUdpTextMessage(const wchar_t* text);
int32_t SendUdpPackageAnswer(const wchar_t* text);
/** Listens on the message pipe \\.\pipe\VellService until the shutdown. Anyone may write to it, one client
 *  at a time; a message over 2048 bytes is dropped. 1 means that the listener's thread runs: it makes the
 *  pipe afterwards, and ends with an error line if it cannot. While it runs, a further call only replaces
 *  the callback, which may be NULL. */
int32_t ListenPipe(PipeReceiveCallback callback);

/* Protocol names: NONE, DEFAULT, SMB, HTTP, WSHTTP, FTP, BITS, RSYNC, UDP and UNDEFINED are 0 to 9. Both
 * functions work without initialisation. */

/** A static text, which is empty for an unknown number. */
const wchar_t* ProtoAsString(int32_t protocol);
/** 9 for an unknown name. Letter case counts. */
int32_t ProtoFromString(const wchar_t* name);

#ifdef __cplusplus
}
#endif

/* ---- The layout of the records is part of the interface -------------------------------------------------
 * It is checked where the compiler has static_assert: in C11 and later, and in C++.
 */

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)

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

#endif
