#pragma once

#include "DorAgentComDll.h"

#include <map>
#include <string>

/// The DHCP options to ask for: the name of the machine variable that each one sets, and its option id.
class DOR_API DHCPOptionsConfig
{
public:
    using Options = std::map<std::wstring, int32_t>;

    DHCPOptionsConfig();
    DHCPOptionsConfig(const DHCPOptionsConfig& other);
    DHCPOptionsConfig& operator=(const DHCPOptionsConfig& other);
    ~DHCPOptionsConfig();

    /// Replaces an earlier id of the name.
    void AppendOption(const std::wstring& name, int32_t id);
    /// Keeps the names and sets every id to 0.
    void UnsetValues();
    void Clear();

    const Options& GetOptions() const;
    Options::const_iterator begin() const;
    Options::const_iterator end() const;
    size_t size() const;
    bool empty() const;

private:
    // Kept in the layout of the exported class and copied with the table; the library neither sets nor reads
    // it.
    [[maybe_unused]] bool flag_ = false;
    Options options_;
};
