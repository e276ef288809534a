#include "jobs/transport/ComJob.h"
#include "smb/ComJobSmb.h"

std::unique_ptr<ComJob> CreateTransport(Protocol protocol, const JobContext& context)
{
    switch (protocol)
    {
    case Protocol::Smb:
        return std::make_unique<ComJobSmb>(context);
    default:
        return nullptr;
    }
}
