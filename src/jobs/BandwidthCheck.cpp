#include "jobs/ProtocolWalk.h"

#include "foundation/config/TransportConfig.h"

#include <algorithm>

namespace
{
constexpr auto Bandwidth = L"[Bandwidth] ";

/// Above this rate the small file is over too soon to tell anything.
constexpr double FastLineKbits = 2048.0;
constexpr int MostCycles = 4;

const wchar_t* MeasurementFile(bool high)
{
    return high ? L"BandwidthCheck.High" : L"BandwidthCheck.Low";
}

const ProtoConfig* GetMeasurementProtocol(Protocol protocol, const std::vector<ProtoConfig>& entries)
{
    const bool borrowsOne = protocol == Protocol::Bits || protocol == Protocol::Rsync;
    const auto found = std::ranges::find_if(entries, [&](const ProtoConfig& entry) {
        return IsDepotProtocol(ProtocolOf(entry)) && (borrowsOne || ProtocolOf(entry) == protocol);
    });
    return found == entries.end() ? nullptr : &*found;
}
} // namespace

std::optional<bool> ProtocolWalk::mayDownloadPackage(const ProtoConfig& entry,
                                                     const std::vector<ProtoConfig>& entries)
{
    const ProtoConfig* measurement = GetMeasurementProtocol(ProtocolOf(entry), entries);
    Log.info(Bandwidth, L"Measurement Protocol for ", entry.GetType(), L" is ",
             measurement ? measurement->GetType() : L" not available");
    if (!measurement)
    {
        Log.error(Bandwidth, L"No measurement protocol was found");
        return std::nullopt;
    }
    return checkBandwidth(*measurement);
}

bool ProtocolWalk::checkBandwidth(const ProtoConfig& entry)
{
    const std::wstring package = description_.getPackageName();
    Log.info(Bandwidth, L"Checking Bandwidth with protocol ", entry.GetType(), L" for download of ", package,
             L" (Jod Id ", jobId_, L")");

    const int32_t minimum = requiredBandwidth();
    if (minimum <= 0)
    {
        Log.info(Bandwidth, L"Bandwidth will not be checked");
        return true;
    }

    Log.info(Bandwidth, L"Bandwidth will be checked");
    // The rate is judged with its fraction, and traced without it.
    const double measured = measureBandwidth(entry);
    const auto rate = static_cast<int64_t>(measured);
    if (!control_.isActive())
        return false;
    if (measured <= 0)
    {
        Log.error(Bandwidth, L" Bandwidth could not be measured");
        return true;
    }
    if (measured >= minimum)
    {
        Log.info(Bandwidth, L" measured bandwidth ", rate, L" Kbits/sec for download of ", package,
                 L" higher than the recommended ", minimum, L" Kbits/sec.");
        return true;
    }

    Log.warning(Bandwidth, L" measured bandwidth ", rate, L" Kbits/sec for job ", jobId_,
                L" lower than the recommended ", minimum, L" Kbits/sec.");
    Log.warning(Bandwidth, L"Package ", package, L" not downloaded");
    monitor_.errorCode = JobErrorCode::Bandwidth;
    monitor_.setMessage(Concat(rate, L',', minimum));
    return false;
}

/// 0 unless this download has the line to itself.
int32_t ProtocolWalk::requiredBandwidth() const
{
    const TransportConfig& config = TransportConfig::Instance();
    std::optional<NamedMutex::Lock> limits(config.LimitsMutex());
    const DWORD waitResult = limits->waitResult();
    const int32_t minimum = config.GetMinBandwidth();
    const int32_t limit = config.GetMaxRunningJobs();
    // A reload waits for the mutex with the configuration locked, and the host's callback may wait for the
    // configuration with the manager locked. So the mutex is gone before the manager is asked.
    limits.reset();

    if (waitResult != WAIT_OBJECT_0)
    {
        Log.info(Bandwidth, L"Can't get mutex : ", waitResult, L". MinBandwidth: 0, MaxRunningJobs: 0");
        return 0;
    }

    const size_t downloads = listener_.countRunningPackageJobs();
    Log.info(Bandwidth, L"MinBandwidth: ", minimum, L", MaxRunningJobs: ", limit, L", running sync jobs: ",
             downloads);
    return limit == 1 && downloads == 1 ? minimum : 0;
}

double ProtocolWalk::measureBandwidth(const ProtoConfig& entry)
{
    const std::wstring package = description_.getPackageName();
    std::optional<double> valid;
    bool high = false;
    int cycle = 0;
    while (!valid && cycle < MostCycles && control_.waitWhileSuspended())
    {
        ++cycle;
        valid = measureOnce(entry, high);
        if (!valid)
            continue;

        const std::wstring measurement = Concat(Bandwidth, cycle, L". Measurement for download of ", package);
        Log.info(measurement, L" : Speed for copying ", MeasurementFile(high), L" was ",
                 static_cast<int64_t>(*valid), L" Kbit/s");
        if (high || *valid == 0)
            continue;

        high = *valid > FastLineKbits;
        Log.info(measurement, L" : Speed is ", high ? L"high" : L"low");
        if (high)
            valid.reset();
    }

    Log.info(Bandwidth, L"Measurement for download of ", package, L" stops after ", cycle, L" cycle(s) and ",
             valid ? 1 : 0, L" valid measurement(s)");
    return valid.value_or(0);
}

std::optional<double> ProtocolWalk::measureOnce(const ProtoConfig& entry, bool high)
{
    ComJobDescription measurement(JobType::BandwidthMeasurement, JobKind::Single);
    measurement.setProtocolParameters(entry);
    measurement.setParameter(JobKey::RemoteFileName, MeasurementFile(high));
    measurement.setParameter(JobKey::LocalDir, L"");
    measurement.setParameter(JobKey::LocalFileName, L"");
    measurement.setParameter(JobKey::AssumedSpeed, high ? 1 : 0);

    double rate = 0;
    const uint32_t suspensions = control_.suspensionCount();
    const bool measured =
        useTransport(ProtocolOf(entry), measurement, Role::Measurement, [&](ComJob& transport) {
            Log.info(Bandwidth, L"Created Measurement Job for download of ", description_.getPackageName());
            if (!transport.run())
                return Log.fail(Bandwidth, L"Cannot download ", MeasurementFile(high));

            rate = transport.bandwidthKbits;
            return true;
        });

    // The time of a pause would make any line look slow.
    if (!measured || control_.suspensionCount() != suspensions)
        return std::nullopt;
    return rate;
}
