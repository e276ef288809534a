#include "inet/bits/ComJobBits.h"
#include "inet/ftp/ComJobFtp.h"
#include "inet/http/ComJobHttp.h"
#include "inet/rsync/ComJobRsync.h"
#include "inet/ws/ComJobWSHttp.h"
#include "jobs/transport/ComJob.h"
#include "smb/ComJobSmb.h"

std::unique_ptr<ComJob> CreateTransport(Protocol protocol, const JobContext& context)
{
    switch (protocol)
    {
    case Protocol::Smb:
        return std::make_unique<ComJobSmb>(context);
    case Protocol::Http:
        return std::make_unique<ComJobHttp>(context);
    case Protocol::Ftp:
        return std::make_unique<ComJobFtp>(context);
    case Protocol::Rsync:
        return std::make_unique<ComJobRsync>(context);
    case Protocol::WebService:
        return std::make_unique<ComJobWSHttp>(context);
    case Protocol::Bits:
        return std::make_unique<ComJobBits>(context);
    default:
        return nullptr;
    }
}
