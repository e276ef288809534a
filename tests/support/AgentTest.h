#pragma once

#include "support/Configuration.h"
#include "support/Folder.h"
#include "support/LoadedDll.h"
#include "support/NetworkChanges.h"
#include "support/NetworkProvider.h"
#include "support/Notifications.h"
#include "support/PrivateRegistry.h"
#include "support/TraceRecorder.h"
#include "support/Waiting.h"

#include <gmock/gmock.h>

/// The fixture of tests that are a host of the built DLL. Its configuration has one entry at first: the share
/// of `depot`. Both folders are laid out as EntryFor() says.
class AgentTest : public testing::Test
{
protected:
    AgentTest();

    /// Shuts the library down while the members of a derived fixture, its servers above all, are still there.
    void TearDown() override;

    /// Writes `config` to its file and answers the path.
    std::wstring writeConfig() const;
    /// Initialises the library with `config`. Throws when that fails.
    void start();
    /// Has the library read `config` again. The server that it has chosen stays.
    void reload();
    /// Starts with just these entries. Only SMB and the web service can check a server, so the library first
    /// chooses its server over the share, and is then given the entries.
    void startWith(std::vector<ProtocolEntry> protocols);

    /// A request with a new id for the package whose name and path are `name`, which must outlive it.
    static PackageJobRequest packageRequest(const wchar_t* name);
    /// Answers the job's id. Throws when the job is refused.
    GUID startPackage(const wchar_t* name);
    /// The same for an asynchronous export, which is called with a new id and the arguments.
    GUID startJob(auto request, auto... arguments)
    {
        const GUID id = NewGuid();
        requireSuccess(request(&id, arguments...));
        return id;
    }

    /// Waits until the job has ended and the library has let go of it.
    JobStatusInfo finish(const GUID& jobId);
    JobStatusInfo getPackage(const wchar_t* name) { return finish(startPackage(name)); }
    JobStatusInfo runJob(auto request, auto... arguments) { return finish(startJob(request, arguments...)); }
    /// The result of GetDDS_syn.
    int32_t getDds();
    /// The status of a job that has not ended; all zeros for any other.
    JobStatusInfo statusOf(const GUID& jobId);

    const Folder local{Scratch().makeFolder(L"agent")};
    const Folder depot{Scratch().makeFolder(L"depot")};
    Configuration config{local};

    TraceRecorder trace;
    Notifications notifications;
    LoadedDll dll;
    PrivateRegistry registry;
    NetworkProvider network;
    NetworkChanges networkChanges;

private:
    static void requireSuccess(int32_t result);
};
