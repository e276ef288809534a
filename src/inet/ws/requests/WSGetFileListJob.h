#pragma once

#include "inet/ws/requests/WSJob.h"
#include "jobs/transport/FileList.h"

/// Lists the tree below a folder of the depot.
class WSGetFileListJob : public WSJob
{
public:
    /// The entries are appended to `list`, where those before a faulty one stay. With `hash` each file has
    /// its digest.
    WSGetFileListJob(WsArea area, std::wstring folder, FileList& list, bool hash);

    std::optional<std::string> PrepareData() override;
    bool SaveResponse(std::string_view answer) override;

private:
    bool addEntry(std::string_view record);
    bool reject(const wchar_t* reason) const;

    const WsArea area_;
    const std::wstring folder_;
    FileList& list_;
    const bool hash_;
};
