#pragma once

#include "support/HttpDepot.h"
#include "support/ImportReplacement.h"

/// Shortens the second between two polls of a BITS job.
ImportReplacement HurryBitsPolls();

/// A real web server, reached through Wine's transfer service. That service deletes the targets of a
/// cancelled job, and takes a download that broke off for a whole one. Here it does neither, as on Windows.
/// It also breaks down after a cancel in the middle of a read, so here a cancel waits for the read to end.
class BitsDepot : public HttpDepot
{
public:
    explicit BitsDepot(const Folder& root);

    ProtocolEntry entry() const override { return {L"BITS", HttpDepot::entry().parameters}; }

    /// All tests share the service, and the library's clean-up would cancel their jobs. So the service
    /// refuses to show its queue, as it does to a process without administrator rights. Only an exclusive
    /// test may set this.
    bool showsQueue = false;

private:
    const ImportReplacement service_;
    const ImportReplacement polls_ = HurryBitsPolls();
};
