#include "jobs/ComJobMonitor.h"

#include "foundation/text/Text.h"

#include <iterator>

void ComJobMonitor::reset()
{
    const ScopedCriticalSection lock(lock_);
    filesTotal = 0;
    filesDone = 0;
    bytesTotal = 0;
    bytesDone = 0;
    message_.clear();
    resultPath_.clear();
    protocol_ = L"Protocol not set";
    depotServer_ = L"Depot Server not set";
}

void ComJobMonitor::fillStatus(JobStatusInfo& status) const
{
    const ScopedCriticalSection lock(lock_);
    status.state = static_cast<int32_t>(state.load());
    status.errorCode = static_cast<int32_t>(errorCode.load());
    status.filesTotal = filesTotal;
    status.filesDone = filesDone;
    status.bytesTotal = bytesTotal;
    status.bytesDone = bytesDone;
    status.reserved = 0;
    CopyToBuffer(message_, status.message, std::size(status.message));
    CopyToBuffer(resultPath_, status.resultPath, std::size(status.resultPath));
    CopyToBuffer(protocol_, status.protocol, std::size(status.protocol));
    CopyToBuffer(depotServer_, status.depotServer, std::size(status.depotServer));
}

void ComJobMonitor::set(std::wstring& field, const std::wstring& text)
{
    const ScopedCriticalSection lock(lock_);
    field = text;
}
