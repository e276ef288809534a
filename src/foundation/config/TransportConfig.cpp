#include "foundation/config/TransportConfig.h"

TransportConfig& TransportConfig::Instance()
{
    static TransportConfig instance;
    return instance;
}

void TransportConfig::Update(const std::function<void(TransportSettings&)>& change)
{
    lock_.LockWrite();
    const ScopeExit unlock([this] { lock_.UnlockWrite(); });
    change(settings_);
}

void TransportConfig::SetCurrentServer(const std::wstring& name)
{
    Update([&](TransportSettings& settings) {
        settings.currentServername = name;
        for (ProtoConfig& protocol : settings.protocols)
            protocol.AppendParameter(L"Servername", name);
    });
}

const NamedMutex& TransportConfig::LimitsMutex() const
{
    static const NamedMutex mutex(L"DorvaneTransportConfigMutex");
    return mutex;
}

void TransportConfig::SetLimits(int32_t minBandwidth, int32_t maxRunningJobs)
{
    minBandwidth_ = minBandwidth;
    maxRunningJobs_ = maxRunningJobs;
}
