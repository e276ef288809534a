#include "ConnectionTester.h"

#include "Dhcp.h"
#include "foundation/CheckLog.h"
#include "foundation/config/TransportConfig.h"
#include "foundation/system/SystemEnvironment.h"
#include "foundation/text/Text.h"
#include "jobs/SynchronousJob.h"
#include "jobs/factory/ComJobFactory.h"
#include "servers/AvailabilityCheck.h"
#include "servers/CheckSettings.h"
#include "servers/ServerOption.h"

namespace
{
DorAgentComError ReportOutcome(const JobOutcome& outcome, const std::wstring& server,
                               const std::wstring& user)
{
    const auto report = [&](DorAgentComError result, const auto&... parts) {
        CheckLog.info(L"Server <", server, L"> using protocol <", outcome.status.protocol, L"> ", parts...);
        return result;
    };

    if (outcome.succeeded)
        return report(DorAgentComError::Available, L"is available, using for communication with user <", user,
                      L'>');

    switch (static_cast<JobErrorCode>(outcome.status.errorCode))
    {
    case JobErrorCode::NameNotFound:
        return report(DorAgentComError::NameNotFound, L"is not usable, server name not found in net!");
    case JobErrorCode::AccessDenied:
        return report(DorAgentComError::AccessDenied, L"is not usable, access denied for user ", user, L'!');
    case JobErrorCode::NoToken:
        return report(DorAgentComError::NoToken, L"is not usable, no token available!");
    case JobErrorCode::Unreachable:
        return report(DorAgentComError::Unreachable, L"is not available!");
    default:
        return report(DorAgentComError::Other, L"is not available (default error)!");
    }
}
} // namespace

DorAgentComError ConnectionTester::isServerAvailable(const std::wstring& server, const std::wstring& user,
                                                     const std::wstring& password, bool useToken)
{
    if (AvailabilityCheck::isStopping())
        return DorAgentComError::Stopping;

    JobOutcome outcome;
    CheckLog.guard([&] {
        const std::optional<GUID> id = NewJobId();
        JobPtr job =
            id ? ComJobFactory::createCheckServerJob(*id, server, user, password, useToken) : nullptr;
        CheckLog.info(L"Checking availability of server <", server, L"> with user <", user,
                      L"> using configured protocol <", getActiveProtocol(), L'>');
        outcome = RunSynchronously(std::move(job));
    });
    return ReportOutcome(outcome, server, user);
}

bool ConnectionTester::getOption(tOptionLevel level, const std::wstring& name, std::wstring& value)
{
    if (level == tOptionLevel::Dhcp)
        return CDhcp::GetOptionValue(name, value);
    if (level != tOptionLevel::Environment && level != tOptionLevel::Configuration)
        return false;

    const bool current = level == tOptionLevel::Environment;
    if (current && EqualsIgnoreCase(name, ServerOption::Server))
    {
        const std::optional<std::wstring> server = SystemEnvironment::GetSystemVariable(ServerOption::Server);
        if (server)
            value = *server;
        return server.has_value();
    }

    const TransportConfig& config = TransportConfig::Instance();
    if (EqualsIgnoreCase(name, ServerOption::Server))
        value = config.GetServername();
    else if (EqualsIgnoreCase(name, ServerOption::User))
        value = current ? config.GetCurrentUsername() : config.GetUsername();
    else if (EqualsIgnoreCase(name, ServerOption::Password))
        value = current ? config.GetCurrentPassword() : config.GetPassword();
    return !value.empty();
}
