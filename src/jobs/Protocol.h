#pragma once

#include "ProtoConfig.h"
#include "jobs/JobTypes.h"

#include <string_view>
#include <vector>

enum class Protocol : int32_t
{
    None,
    Default,
    Smb,
    Http,
    WebService,
    Ftp,
    Bits,
    Rsync,
    Udp,
    Undefined,
};

/// A static text; empty for a number that is no protocol.
const wchar_t* ProtocolName(Protocol protocol);
/// Letter case counts. Undefined for any other text.
Protocol ProtocolFromName(std::wstring_view name);
Protocol ProtocolOf(const ProtoConfig& entry);

bool HasTransport(Protocol protocol);
/// SMB and the web service speak to the depot itself: they carry every job and can measure the line.
bool IsDepotProtocol(Protocol protocol);
bool Carries(Protocol protocol, JobType type);

/// The entries in the order in which a job of this type tries them.
std::vector<ProtoConfig> ProtocolOrder(std::vector<ProtoConfig> entries, JobType type);
