#include "api/Export.h"

#include "foundation/text/Text.h"
#include "smb/ComSMBSessionManager.h"
#include "smb/ComSmbConnection.h"

#include <array>

namespace
{
/// A letter, a colon and the NUL.
constexpr size_t DriveCapacity = 3;

bool HandOut(const std::optional<std::wstring>& drive, wchar_t* buffer)
{
    return drive && CopyToBuffer(*drive, buffer, DriveCapacity);
}
} // namespace

const wchar_t* OpenSmbConnection(const wchar_t* share, const wchar_t* user, const wchar_t* password)
{
    return RunExport(L"OpenSmbConnection", EntryLine::AfterCheck, [&] {
        static std::array<wchar_t, DriveCapacity> text{};
        const auto drive =
            ComSmbConnection::getInstance().connect(OrEmpty(share), OrEmpty(user), OrEmpty(password));
        return HandOut(drive, text.data()) ? text.data() : nullptr;
    });
}

int32_t MapDrive(wchar_t* drive)
{
    return RunExport(L"MapDrive", EntryLine::BeforeCheck, [&] {
        return Require(drive, L"buffer for the drive") &&
               HandOut(ComSmbConnection::getInstance().mapDrive(), drive);
    });
}

bool UnmapDrive()
{
    return RunExport(L"UnmapDrive", EntryLine::BeforeCheck,
                     [] { return ComSmbConnection::getInstance().disconnect(); });
}

void KeepSMBConnectionsOpen(int32_t keep)
{
    Guarded([&] { ComSMBSessionManager::getInstance().setKeepSessionsOpen(keep == 1); });
}
