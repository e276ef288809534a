#include "ProtoConfig.h"

ProtoConfig::ProtoConfig() = default;
ProtoConfig::ProtoConfig(const ProtoConfig& other) = default;
ProtoConfig& ProtoConfig::operator=(const ProtoConfig& other) = default;
ProtoConfig::~ProtoConfig() = default;

std::wstring ProtoConfig::GetName() const
{
    return name_;
}

void ProtoConfig::SetName(const std::wstring& name)
{
    name_ = name;
}

std::wstring ProtoConfig::GetType() const
{
    return type_;
}

void ProtoConfig::SetType(const std::wstring& type)
{
    type_ = type;
}

int32_t ProtoConfig::GetPriority() const
{
    return priority_;
}

void ProtoConfig::SetPriority(int32_t priority)
{
    priority_ = priority;
}

bool ProtoConfig::IsActive() const
{
    return active_;
}

void ProtoConfig::SetActive(bool active)
{
    active_ = active;
}

const ProtoConfig::Parameters& ProtoConfig::GetParameters() const
{
    return parameters_;
}

std::wstring ProtoConfig::GetParameter(const std::wstring& key) const
{
    const auto found = parameters_.find(key);
    return found == parameters_.end() ? std::wstring() : found->second;
}

void ProtoConfig::AppendParameter(const std::wstring& key, const std::wstring& value)
{
    parameters_[key] = value;
}
