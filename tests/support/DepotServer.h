#pragma once

#include "support/Configuration.h"
#include "support/Line.h"

#include <memory>

/// A depot that serves a folder over one transport, with the test servers' account.
class DepotServer
{
public:
    virtual ~DepotServer() = default;

    /// The entry that reaches this depot.
    virtual ProtocolEntry entry() const = 0;

    /// All file data that the agent fetches passes here, and some of the protocol's own bytes may too.
    Line line;
};
