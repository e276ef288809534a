#include "jobs/transport/ComJob.h"

std::unique_ptr<ComJob> CreateTransport(Protocol protocol, [[maybe_unused]] const JobContext& context)
{
    switch (protocol)
    {
    default:
        return nullptr;
    }
}
