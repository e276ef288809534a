#pragma once

#include "DHCPOptionsConfig.h"
#include "ProtoConfig.h"
#include "foundation/system/CReadWriteLock.h"
#include "foundation/system/CriticalSection.h"
#include "foundation/system/NamedMutex.h"
#include "foundation/system/ScopeExit.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

/// What the configuration file says, and the server that the availability check has chosen.
/// The passwords may be protected strings; they are decoded where they are used.
struct TransportSettings
{
    std::vector<ProtoConfig> protocols; ///< The active entries, in the order of the file.
    std::wstring agentTemplateName;
    std::wstring agentTemplateVersion;
    std::wstring configFileDir;
    std::wstring configFileName;

    int64_t cacheItemExpiration = 0; ///< Seconds.
    int64_t minFreeDiskSpace = 0;    ///< Bytes.
    int32_t throttling = 0;          ///< Percent.

    bool useAssignedDorvaneServers = false;
    bool useRandomOrder = false;
    bool excludeMasterServer = false;
    bool dhcpOptionsEnabled = false;
    DHCPOptionsConfig dhcpOptions;

    std::wstring servername;
    std::wstring username;
    std::wstring password;
    std::wstring currentServername;
    std::wstring currentUsername;
    std::wstring currentPassword;

    std::wstring localCache;
    std::wstring localDirPackage;
    std::wstring localDirDDS;
    std::wstring localDirUserDDC;
    std::wstring localDirMachineDDC;
    std::wstring localDirUserValues;
    std::wstring localDirMachineValues;
    std::wstring localDirLog;
    std::wstring localDirAdditionalFiles;
    std::wstring localDirInv;
    std::wstring localDirInvConfig;

    bool ddcMultipleFiles = false;
    std::wstring ddsFileName;
    std::wstring ddcFileName;
};

/// The process-wide configuration. Any thread may read it; every getter answers a copy.
class TransportConfig
{
    template <class T>
    T read(T TransportSettings::*field) const
    {
        lock_.LockRead();
        const ScopeExit unlock([this] { lock_.UnlockRead(); });
        return settings_.*field;
    }

public:
    static TransportConfig& Instance();

    /// Changes settings in one step, as readers see it. `change` must not call a getter.
    void Update(const std::function<void(TransportSettings&)>& change);

    /// Also becomes the parameter Servername of every protocol entry.
    void SetCurrentServer(const std::wstring& name);

    /// Held while the current server and its account are published or read, so that nobody pairs one server
    /// with the account of another. It is taken before the configuration's own lock.
    CriticalSection& ServerDataLock() { return serverDataLock_; }

    /// Held, across processes, while the two limits below are written or read as a pair. They need no other
    /// lock, and whoever holds the mutex must not call any other getter.
    const NamedMutex& LimitsMutex() const;
    void SetLimits(int32_t minBandwidth, int32_t maxRunningJobs);
    int32_t GetMinBandwidth() const { return minBandwidth_; }
    int32_t GetMaxRunningJobs() const { return maxRunningJobs_; }

    auto GetProtocols() const { return read(&TransportSettings::protocols); }
    auto GetAgentTemplateName() const { return read(&TransportSettings::agentTemplateName); }
    auto GetAgentTemplateVersion() const { return read(&TransportSettings::agentTemplateVersion); }
    auto GetConfigFileDir() const { return read(&TransportSettings::configFileDir); }
    auto GetConfigFileName() const { return read(&TransportSettings::configFileName); }

    auto GetCacheItemExpiration() const { return read(&TransportSettings::cacheItemExpiration); }
    auto GetMinFreeDiskSpace() const { return read(&TransportSettings::minFreeDiskSpace); }
    auto GetThrottling() const { return read(&TransportSettings::throttling); }

    auto UseAssignedDorvaneServers() const { return read(&TransportSettings::useAssignedDorvaneServers); }
    auto UseRandomOrder() const { return read(&TransportSettings::useRandomOrder); }
    auto ExcludeMasterServer() const { return read(&TransportSettings::excludeMasterServer); }
    auto dhcpOptionsEnabled() const { return read(&TransportSettings::dhcpOptionsEnabled); }
    auto dhcpOptions() const { return read(&TransportSettings::dhcpOptions); }

    auto GetServername() const { return read(&TransportSettings::servername); }
    auto GetUsername() const { return read(&TransportSettings::username); }
    auto GetPassword() const { return read(&TransportSettings::password); }
    auto GetCurrentServername() const { return read(&TransportSettings::currentServername); }
    auto GetCurrentUsername() const { return read(&TransportSettings::currentUsername); }
    auto GetCurrentPassword() const { return read(&TransportSettings::currentPassword); }

    auto GetLocalCache() const { return read(&TransportSettings::localCache); }
    auto GetLocalDirPackage() const { return read(&TransportSettings::localDirPackage); }
    auto GetLocalDirDDS() const { return read(&TransportSettings::localDirDDS); }
    auto GetLocalDirUserDDC() const { return read(&TransportSettings::localDirUserDDC); }
    auto GetLocalDirMachineDDC() const { return read(&TransportSettings::localDirMachineDDC); }
    auto GetLocalDirUserValues() const { return read(&TransportSettings::localDirUserValues); }
    auto GetLocalDirMachineValues() const { return read(&TransportSettings::localDirMachineValues); }
    auto GetLocalDirLog() const { return read(&TransportSettings::localDirLog); }
    auto GetLocalDirAdditionalFiles() const { return read(&TransportSettings::localDirAdditionalFiles); }
    auto GetLocalDirInv() const { return read(&TransportSettings::localDirInv); }
    auto GetLocalDirInvConfig() const { return read(&TransportSettings::localDirInvConfig); }

    auto DDCMultipleFiles() const { return read(&TransportSettings::ddcMultipleFiles); }
    auto GetDDSFileName() const { return read(&TransportSettings::ddsFileName); }
    auto GetDDCFileName() const { return read(&TransportSettings::ddcFileName); }

private:
    TransportConfig() = default;

    mutable CReadWriteLock lock_;
    TransportSettings settings_;
    CriticalSection serverDataLock_;
    std::atomic<int32_t> minBandwidth_ = 0;
    std::atomic<int32_t> maxRunningJobs_ = 0;
};
