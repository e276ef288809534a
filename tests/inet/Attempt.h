#pragma once

#include "jobs/transport/ComJob.h"
#include "support/Configuration.h"
#include "support/JobDescriptions.h"
#include "support/NetworkProvider.h"

/// One attempt of a job over one transport, without the job engine around it.
template <class Transport>
class Attempt
{
public:
    /// The server is 127.0.0.1, with the test servers' account. `parameters` hold over those of the entry.
    Attempt(JobType type, JobKind kind, const ProtocolEntry& entry, Parameters parameters)
        : description(DescriptionWith(type, kind, WithServer(entry, std::move(parameters))))
    {
        transport.emplace(JobContext{id_, description, monitor, control});
    }

    bool run() { return transport->run(); }

    JobStatusInfo status() const
    {
        JobStatusInfo status{};
        monitor.fillStatus(status);
        return status;
    }

    ComJobDescription description;
    ComJobMonitor monitor;
    JobControl control;
    std::optional<Transport> transport;

private:
    static Parameters WithServer(const ProtocolEntry& entry, Parameters parameters)
    {
        parameters.insert(entry.parameters.begin(), entry.parameters.end());
        parameters.insert(
            {{L"Servername", L"127.0.0.1"}, {L"Username", DepotUser}, {L"Password", DepotPassword}});
        return parameters;
    }

    const GUID id_{};
};
