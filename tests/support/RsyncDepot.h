#pragma once

#include "support/DepotServer.h"
#include "support/Linux.h"
#include "support/Relay.h"

/// Makes this process find the rsync.exe in that subfolder of the test programs: "bridge" or "scripted".
void PutRsyncOnPath(const std::wstring& folder);

/// A real rsync daemon with one module for each of the depot's folders, and the module "depot" for the whole
/// depot. It puts the rsync.exe that bridges to
/// the real rsync on the search path.
class RsyncDepot : public DepotServer
{
public:
    /// Tells the bridge where the daemon is, because the library's command line has no port.
    static constexpr auto PortVariable = L"DOR_TEST_RSYNC_PORT";

    explicit RsyncDepot(const Folder& root);

    ProtocolEntry entry() const override { return EntryFor(L"RSYNC", L""); }
    /// Connections are refused from now on.
    void stop() { relay_.stop(); }

private:
    const uint16_t port_ = FreePort();
    LinuxServer daemon_;
    Relay relay_{port_, line};
};
