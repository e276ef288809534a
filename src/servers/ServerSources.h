#pragma once

#include "AssignedDorvaneServers.h"

// The places that name a depot server. Each tests its candidates, and answers true when it has published one.
// They run inside a check only, and so never two at once.

bool checkDhcpOptions();
bool checkAssignedServers();
bool checkEnvironment();
bool checkAgentTemplate();

/// The list that checkAssignedServers() walks.
AssignedDorvaneServers& GetAssignedServers();
