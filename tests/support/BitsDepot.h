#pragma once

#include "support/HttpDepot.h"
#include "support/ImportReplacement.h"

/// Shortens the second between two polls of a BITS job.
ImportReplacement HurryBitsPolls();

/// A real web server, reached through the real transfer service.
class BitsDepot : public HttpDepot
{
public:
    explicit BitsDepot(const Folder& root);

    ProtocolEntry entry() const override { return {L"BITS", HttpDepot::entry().parameters}; }

    /// All tests share the service, and the library's clean-up would cancel their jobs. So the service
    /// refuses to show its queue, as it does to a process without administrator rights, until this is undone.
    ImportReplacement hiddenQueue;

private:
    const ImportReplacement polls_ = HurryBitsPolls();
};
