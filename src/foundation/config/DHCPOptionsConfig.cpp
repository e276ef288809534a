#include "DHCPOptionsConfig.h"

DHCPOptionsConfig::DHCPOptionsConfig() = default;
DHCPOptionsConfig::DHCPOptionsConfig(const DHCPOptionsConfig& other) = default;
DHCPOptionsConfig& DHCPOptionsConfig::operator=(const DHCPOptionsConfig& other) = default;
DHCPOptionsConfig::~DHCPOptionsConfig() = default;

void DHCPOptionsConfig::AppendOption(const std::wstring& name, int32_t id)
{
    options_[name] = id;
}

void DHCPOptionsConfig::UnsetValues()
{
    for (auto& [name, id] : options_)
        id = 0;
}

void DHCPOptionsConfig::Clear()
{
    options_.clear();
}

const DHCPOptionsConfig::Options& DHCPOptionsConfig::GetOptions() const
{
    return options_;
}

DHCPOptionsConfig::Options::const_iterator DHCPOptionsConfig::begin() const
{
    return options_.begin();
}

DHCPOptionsConfig::Options::const_iterator DHCPOptionsConfig::end() const
{
    return options_.end();
}

size_t DHCPOptionsConfig::size() const
{
    return options_.size();
}

bool DHCPOptionsConfig::empty() const
{
    return options_.empty();
}
