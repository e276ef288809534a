#include "api/Export.h"
#include "jobs/Protocol.h"

const wchar_t* ProtoAsString(int32_t protocol)
{
    return ProtocolName(static_cast<Protocol>(protocol));
}

int32_t ProtoFromString(const wchar_t* name)
{
    return static_cast<int32_t>(Require(name, L"protocol name") ? ProtocolFromName(name)
                                                                : Protocol::Undefined);
}
