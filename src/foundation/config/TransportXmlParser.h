#pragma once

#include "foundation/config/TransportConfig.h"
#include "foundation/system/CriticalSection.h"

#include <atomic>
#include <string>

class TiXmlElement;
class TransportXmlParser;

/// The process's one parser.
TransportXmlParser& GetTransportXmlParser();

/// Reads the transport configuration file into TransportConfig. Readers see the old settings or the new ones,
/// and a parse that fails changes nothing.
class TransportXmlParser
{
public:
    /// Reads the file at `path`, which the later parses read too. Answers IsLoaded().
    bool Load(const std::wstring& path);

    /// Whether the last parse for a new path or a new mode succeeded.
    bool IsLoaded() const { return loaded_; }

    /// Reads the file again. A file without the current section counts as read.
    bool Parse();

    /// Selects the section "Transport_<mode>", or "Transport" for null, and reads it when the section is
    /// another one and a path is known. After a failure the earlier section stays selected.
    bool SetConfigMode(const wchar_t* mode);

private:
    friend TransportXmlParser& GetTransportXmlParser();

    TransportXmlParser();

    void apply(const TiXmlElement* agentTemplate);
    std::wstring storeLimits(int32_t minBandwidth, int32_t maxRunningJobs);

    TransportConfig& config_;
    CriticalSection lock_;
    std::wstring path_;
    std::string sectionName_;
    /// A file that names none keeps the one of the file before.
    int32_t minBandwidth_ = 0;
    std::atomic<bool> loaded_ = false;
};
