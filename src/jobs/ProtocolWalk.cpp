#include "jobs/ProtocolWalk.h"

#include "foundation/config/TransportConfig.h"
#include "foundation/system/ScopeExit.h"
#include "jobs/DisabledProtocols.h"

ProtocolWalk::ProtocolWalk(const JobContext& job, WalkListener& listener)
    : jobId_(job.jobId), description_(job.description), lentDescription_(job.description),
      monitor_(job.monitor), control_(job.control), listener_(listener)
{
}

bool ProtocolWalk::run()
{
    listener_.changeDescription([](ComJobDescription& description) {
        description.setParameter(JobKey::Location, static_cast<int64_t>(JobLocation::Remote));
    });
    if (description_.jobType == JobType::Package)
        setThrottling();

    const std::vector<ProtoConfig> entries = orderedProtocols();
    bool triedOne = false;
    bool oneRested = false;
    for (const ProtoConfig& entry : entries)
    {
        if (!control_.waitWhileSuspended())
            return false;

        const Attempt attempt = tryProtocol(entry, entries);
        if (attempt == Attempt::Succeeded)
            return true;
        triedOne = triedOne || attempt == Attempt::Failed;
        oneRested = oneRested || attempt == Attempt::Resting;
    }

    if (entries.empty() || triedOne || !control_.isActive())
        return false;

    Log.error(L"No protocols was found for a job");
    // The depot was not asked, so a question must not pass for one that it answered with no.
    if (oneRested)
        monitor_.errorCode = JobErrorCode::Unreachable;
    return false;
}

void ProtocolWalk::setThrottling()
{
    const int32_t percentage = TransportConfig::Instance().GetThrottling();
    if (percentage < 1 || percentage > 99)
    {
        Log.info(L"Throttling is not defined");
        return;
    }

    Log.info(L"Setting throttling to ", percentage, L" %");
    listener_.changeDescription(
        [=](ComJobDescription& description) { description.setParameter(JobKey::Throttling, percentage); });
}

std::vector<ProtoConfig> ProtocolWalk::orderedProtocols() const
{
    std::vector<ProtoConfig> entries = TransportConfig::Instance().GetProtocols();
    if (entries.empty())
        Log.error(L"No protocols defined in the config file");
    return ProtocolOrder(std::move(entries), description_.jobType);
}

ProtocolWalk::Attempt ProtocolWalk::tryProtocol(const ProtoConfig& entry,
                                                const std::vector<ProtoConfig>& entries)
{
    const auto outcome = [](bool succeeded) { return succeeded ? Attempt::Succeeded : Attempt::Failed; };
    const Protocol protocol = ProtocolOf(entry);
    if (const int64_t seconds = DisabledProtocols::getInstance().getProtocolDisabledSeconds(protocol);
        seconds > 0)
    {
        Log.warning(L"Protocol ", entry.GetType(), L" is disabled at the moment for ", seconds, L" seconds");
        return Attempt::Resting;
    }

    listener_.changeDescription(
        [&](ComJobDescription& description) { description.setProtocolParameters(entry); });

    if (isTaskSupported(protocol))
    {
        if (description_.jobType != JobType::Package)
            return outcome(runProtocol(protocol));

        const std::optional<bool> mayDownload = mayDownloadPackage(entry, entries);
        if (!mayDownload)
            return Attempt::Skipped;
        return outcome(*mayDownload && runProtocol(protocol));
    }

    if (description_.kind == JobKind::List)
    {
        Log.info(L"Protocol ", entry.GetType(), L" does not support this task direct. Try it with helper");
        return outcome(runWithHelper(protocol));
    }

    Log.info(L"Protocol ", entry.GetType(), L" does not support this task");
    return Attempt::Skipped;
}

bool ProtocolWalk::isTaskSupported(Protocol protocol) const
{
    const JobType type = description_.jobType;
    if (!HasTransport(protocol) && type != JobType::FilePermission && type != JobType::ServerCheck)
        return Log.fail(L" could not create job: unknown protocol ", ProtocolName(protocol));
    return Carries(protocol, type);
}

bool ProtocolWalk::runProtocol(Protocol protocol)
{
    return useTransport(protocol, lentDescription_, Role::Transfer, [&](ComJob& transport) {
        monitor_.reset();
        listener_.enterState(JobState::Running);
        if (transport.run())
            return true;

        // A cancel breaks the connection itself, which says nothing about the protocol.
        if (description_.jobType == JobType::Package && transport.failureClass == FailureClass::Connection &&
            control_.isActive())
        {
            Log.warning(L"Protocol ", ProtocolName(protocol), L" will be disabled for a ",
                        DisabledProtocols::Minutes, L" minute(s)");
            DisabledProtocols::getInstance().disableProtocol(protocol);
        }
        return false;
    });
}

bool ProtocolWalk::runWithHelper(Protocol protocol)
{
    std::optional<FileList> list = collectFilesWithHelper();
    if (!list)
        return false;

    listener_.changeDescription(
        [&](ComJobDescription& description) { description.fileList = std::move(*list); });
    return runProtocol(protocol);
}

std::optional<FileList> ProtocolWalk::collectFilesWithHelper()
{
    ComJobDescription listing = description_;
    for (const ProtoConfig& entry : orderedProtocols())
    {
        if (!control_.waitWhileSuspended())
            break;
        if (!isTaskSupported(ProtocolOf(entry)))
            continue;

        FileList list;
        listing.setProtocolParameters(entry);
        const bool listed = useTransport(ProtocolOf(entry), listing, Role::Transfer, [&](ComJob& transport) {
            monitor_.reset();
            return transport.listFiles(list);
        });

        // The job stays running: its state tells of its own transfer, never of a listing for it.
        if (listed)
            return CheckListedNames(list) ? std::optional(std::move(list)) : std::nullopt;
    }
    return std::nullopt;
}

/// Makes a transport and keeps it within reach of cancel, suspend and resume while `work` uses it.
/// An exception fails this use only.
bool ProtocolWalk::useTransport(Protocol protocol, ComJobDescription& description, Role role,
                                const std::function<bool(ComJob&)>& work)
{
    // Until the availability check has chosen a server, a job that names none has no depot to ask. Its
    // transport would connect to an empty name, and a share path would then begin with three backslashes.
    if (description.getServer().empty())
    {
        Log.error(L"No depot server to connect to over ", ProtocolName(protocol));
        if (role == Role::Transfer)
            monitor_.errorCode = JobErrorCode::Unreachable;
        return false;
    }

    bool succeeded = false;
    Log.guard([&] {
        const std::unique_ptr<ComJob> transport =
            CreateTransport(protocol, {jobId_, description, monitor_, control_});
        if (!transport)
        {
            Log.error(L" could not create job: unknown protocol ", ProtocolName(protocol));
            return;
        }

        listener_.transportAtWork(transport.get(), role);
        const ScopeExit withdraw([&] { listener_.transportAtWork(nullptr, role); });
        succeeded = control_.waitWhileSuspended() && work(*transport);
    });
    return succeeded;
}
