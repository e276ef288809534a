#pragma once

#include "DorvaneServer.h"

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

/// The depot servers that this computer's machine-values file assigns to it. An object has no lock: while one
/// thread uses it, another may call StopCheckingAvailability() and nothing else.
class DOR_API AssignedDorvaneServers
{
public:
    AssignedDorvaneServers();
    /// A copy owns copies of the servers.
    AssignedDorvaneServers(const AssignedDorvaneServers& other);
    AssignedDorvaneServers& operator=(const AssignedDorvaneServers& other);
    virtual ~AssignedDorvaneServers();

    /// Reads the file when its path or its time has changed, and queues the servers as the configuration
    /// says. Answers the length of the queue.
    int ActualizeServerList();

    /// Brings the queue up to date and tests its servers, until one hands a usable account to `found`.
    bool CheckServerAvailabity(ServerTestCallback test, ServerFoundCallback found);
    /// Ends the running walk and all later ones before their next server.
    void StopCheckingAvailability();

    /// The queue. The servers stay this object's, and are gone when it reads the file again.
    const std::deque<DorvaneServer*> GetServerList() const;

    /// Traces the queue.
    void TraceData() const;
    /// Traces all servers, in the order of the file.
    void TraceOriginalData() const;

private:
    /// The library's check lets its own list walk again after a shutdown.
    friend class AvailabilityCheck;

    void ComputeMachineValuesIniFileName();
    bool ExistsMachineValuesIniFile() const;
    bool IsNameOfMachineValuesIniFileChanged(const std::wstring& previousPath) const;
    bool IsLastWrittenOfMachineValuesIniFileChanged();
    void ReadMachineValuesIniFile();
    void ReadServerSection(hlvn_file::ini_file& file, const std::string& section);
    void SetServerQueue();
    void GenerateServerQueue();
    void ExcludeMasterServer();
    void UseRandomOrder();
    void ClearContainer();
    void ClearData();

    std::atomic<bool> stopFlag_ = false;
    int64_t lastWriteTime_ = 0; ///< Seconds since 1970; -1 when the file's time could not be read.
    std::wstring path_;
    std::vector<std::unique_ptr<DorvaneServer>> servers_;
    std::deque<DorvaneServer*> queue_;
};
