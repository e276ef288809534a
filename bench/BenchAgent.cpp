#include "BenchAgent.h"

#include "foundation/system/Handle.h"

#include <objbase.h>

#include <atomic>
#include <stdexcept>

namespace
{
constexpr auto ConfigName = L"config\\transport.xml";

// The end of the one job that is awaited. The library notifies every job, its own server checks included.
GUID awaited{};
JobStatusInfo outcome{};
const UniqueHandle ended(CreateEventW(nullptr, FALSE, FALSE, nullptr));

void OnJob(const GUID* jobId, int32_t state, const JobStatusInfo* status, int32_t)
{
    if (state == DOR_JOB_RUNNING || !IsEqualGUID(*jobId, awaited))
        return;
    outcome = *status;
    SetEvent(ended.get());
}

// A host keeps its trace lines, so the library builds every one; this host only counts them.
std::atomic<uint64_t> traceLines = 0;

void OnTrace(int32_t, const wchar_t*, uint32_t)
{
    ++traceLines;
}

GUID NewId()
{
    GUID id{};
    if (FAILED(CoCreateGuid(&id)))
        throw std::runtime_error("No new job id");
    return id;
}
} // namespace

BenchAgent::BenchAgent(const Folder& local) : local_(local) {}

void BenchAgent::configure(const Configuration& config) const
{
    local_.write(ConfigName, config.toXml());
}

bool BenchAgent::start()
{
    return dll_.InitDorComDll(local_.path(ConfigName).c_str(), OnJob, OnTrace) == 1;
}

void BenchAgent::stop()
{
    dll_.DeinitDorComDll();
}

JobStatusInfo BenchAgent::getPackage(const wchar_t* name)
{
    const PackageJobRequest request{.jobId = NewId(),
                                    .priority = 2,
                                    .packagePath = name,
                                    .packageName = name,
                                    .packageVersion = L"1.0",
                                    .packageRevision = L"1"};
    awaited = request.jobId;
    if (!dll_.GetPackage(&request))
        throw std::runtime_error("The library refused the download");
    WaitForSingleObject(ended.get(), INFINITE);

    // The package enters the cache just after the notification; the job is gone once it is there.
    while (dll_.IsJobExist(&request.jobId))
        SwitchToThread();
    return outcome;
}

void BenchAgent::deletePackage(const wchar_t* name)
{
    dll_.DeletePackage(name);
}

int32_t BenchAgent::getDds()
{
    wchar_t path[MAX_PATH];
    return dll_.GetDDS_syn(path, MAX_PATH);
}

BenchAgent::FileTraffic::FileTraffic()
    : read_(REPLACE_IMPORT(
          ReadFile,
          [bytes = bytes_](auto real, HANDLE file, void* data, DWORD size, DWORD* count, auto wait) {
              const BOOL done = real(file, data, size, count, wait);
              *bytes += done && count ? *count : 0;
              return done;
          })),
      write_(REPLACE_IMPORT(WriteFile, [bytes = bytes_](auto real, HANDLE file, const void* data, DWORD size,
                                                        DWORD* count, auto wait) {
          const BOOL done = real(file, data, size, count, wait);
          *bytes += done && count ? *count : 0;
          return done;
      }))
{
}
