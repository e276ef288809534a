/* A small host of the library: it downloads a package, lists the cache and uploads a log.
 * The library's trace goes to the error output. scripts/demo runs it against a depot on this machine.
 */
#include <DorAgentComDll.h>

#include <objbase.h>
#include <stdio.h>
#include <windows.h>

/* The download. Its end is notified on a thread of the library. */
static GUID downloadId;
static JobStatusInfo downloadOutcome;
static HANDLE downloadEnded;

static void OnTrace(int32_t level, const wchar_t* text, uint32_t length)
{
    (void)level;

    /* Several threads may trace at once, so the line is written in one call. */
    fprintf(stderr, "%.*ls\n", (int)length, text);
}

static void OnJob(const GUID* jobId, int32_t state, const JobStatusInfo* status, int32_t userData)
{
    (void)userData;

    /* Every job is notified, at its start and at its end, and so are the library's own server checks. */
    if (!IsEqualGUID(jobId, &downloadId) || state == DOR_JOB_RUNNING)
        return;

    downloadOutcome = *status;
    SetEvent(downloadEnded);
}

static void ShowProgress(const JobStatusInfo* status)
{
    printf("  %llu of %llu files, %3llu of %llu KiB\n", status->filesDone, status->filesTotal,
           status->bytesDone / 1024, status->bytesTotal / 1024);
}

static bool DownloadPackage(const wchar_t* name)
{
    const PackageJobRequest request = {
        .jobId = downloadId,
        .expirationTime = -1, /* As long as the configuration says. */
        .packagePath = name,
        .packageName = name,
        .packageVersion = L"1.0",
        .packageRevision = L"1",
    };
    printf("Downloading the package %ls\n", name);
    if (!GetPackage(&request))
        return false;

    while (WaitForSingleObject(downloadEnded, 500) == WAIT_TIMEOUT)
    {
        JobStatusInfo status;
        if (GetJobStatus(&downloadId, &status))
            ShowProgress(&status);
    }
    if (downloadOutcome.state != DOR_JOB_SUCCEEDED)
    {
        printf("The download failed with the code %d\n", downloadOutcome.errorCode);
        return false;
    }

    /* The package enters the cache just after the notification, and then the job is gone. */
    while (IsJobExist(&downloadId))
        Sleep(10);

    ShowProgress(&downloadOutcome);
    printf("  Done, from %ls over %ls\n", downloadOutcome.depotServer, downloadOutcome.protocol);
    return true;
}

static void ListCache(void)
{
    wchar_t** names = NULL;
    const int32_t count = GetCachedItems(&names);
    printf("Packages in the cache: %d\n", count);
    for (int32_t index = 0; index < count; ++index)
    {
        printf("  %ls\n", names[index]);
        GlobalFree(names[index]);
    }
    GlobalFree(names);
}

static bool UploadLog(const wchar_t* fileName)
{
    printf("Uploading the log %ls\n", fileName);

    /* A _syn function waits for its job. Only 1 is success: its error codes are negative. */
    const int32_t result = PutLog_syn(fileName);
    if (result != 1)
        printf("The upload failed with the code %d\n", result);
    return result == 1;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
    {
        fputs("Usage: ExampleHost CONFIGURATION PACKAGE LOG\n", stderr);
        return 2;
    }
    setvbuf(stdout, NULL, _IONBF, 0);

    downloadEnded = CreateEventW(NULL, TRUE, FALSE, NULL);
    if (!downloadEnded || FAILED(CoCreateGuid(&downloadId)))
        return 1;

    printf("Initialising with %ls\n", argv[1]);
    if (!InitDorComDll(argv[1], OnJob, OnTrace))
        return 1;

    const bool downloaded = DownloadPackage(argv[2]);
    ListCache();
    const bool uploaded = UploadLog(argv[3]);

    puts("Shutting down");
    DeinitDorComDll();
    CloseHandle(downloadEnded);
    return downloaded && uploaded ? 0 : 1;
}
