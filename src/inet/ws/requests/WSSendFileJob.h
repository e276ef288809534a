#pragma once

#include "inet/ws/requests/WSJob.h"

/// Uploads one file. The checksum goes out before the body, so the file is held in memory whole.
class WSSendFileJob : public WSJob
{
public:
    WSSendFileJob(std::wstring localPath, std::wstring target);

    std::optional<std::string> PrepareData() override;

private:
    std::nullopt_t failAt(const wchar_t* step, DWORD error) const;

    const std::wstring localPath_;
    const std::wstring target_;
};
