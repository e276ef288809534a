#pragma once

#include "DorAgentComDll.h"

#include <map>
#include <string>

/// One protocol entry of the transport configuration. Keys compare exactly.
class DOR_API ProtoConfig
{
public:
    using Parameters = std::map<std::wstring, std::wstring>;

    ProtoConfig();
    ProtoConfig(const ProtoConfig& other);
    ProtoConfig& operator=(const ProtoConfig& other);
    ~ProtoConfig();

    std::wstring GetName() const;
    void SetName(const std::wstring& name);

    /// "SMB", "HTTP", "WSHTTP", "FTP", "BITS" or "RSYNC".
    std::wstring GetType() const;
    void SetType(const std::wstring& type);

    /// Kept for the host. The order in which protocols are tried depends on the job alone.
    int32_t GetPriority() const;
    void SetPriority(int32_t priority);

    bool IsActive() const;
    void SetActive(bool active);

    const Parameters& GetParameters() const;
    /// Empty when the key is missing.
    std::wstring GetParameter(const std::wstring& key) const;
    /// Replaces an earlier value of the key.
    void AppendParameter(const std::wstring& key, const std::wstring& value);

private:
    std::wstring name_;
    std::wstring type_;
    int32_t priority_ = -1;
    bool active_ = false;
    Parameters parameters_;
};
