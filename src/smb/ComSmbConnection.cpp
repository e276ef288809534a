#include "smb/ComSmbConnection.h"

#include "foundation/Tracer.h"
#include "foundation/config/TransportConfig.h"
#include "foundation/crypt/ProtectedString.h"
#include "foundation/files/Path.h"
#include "foundation/text/Text.h"
#include "jobs/ComJobDescription.h"
#include "smb/AddConnection.h"

#include <array>
#include <winnetwk.h>

namespace
{
constexpr Tracer Log{L"ComSmbConnection"};

ServerCredentials CurrentCredentials()
{
    TransportConfig& config = TransportConfig::Instance();
    const ScopedCriticalSection lock(config.ServerDataLock());
    ServerCredentials current{config.GetCurrentServername(), config.GetCurrentUsername(),
                              config.GetCurrentPassword()};
    DecodeProtectedString(current.password);
    return current;
}

bool IsUnconnected(const std::wstring& drive)
{
    std::array<wchar_t, MAX_PATH> remote{};
    auto length = static_cast<DWORD>(remote.size());
    return WNetGetConnectionW(drive.c_str(), remote.data(), &length) == ERROR_NOT_CONNECTED;
}

/// Any other error, a wrong password above all, would come again at every letter, and each failed logon
/// counts towards locking the account out.
bool BelongsToTheLetter(DWORD error)
{
    return error == ERROR_ALREADY_ASSIGNED || error == ERROR_DEVICE_ALREADY_REMEMBERED ||
           error == ERROR_DEVICE_IN_USE;
}
} // namespace

ComSmbConnection& ComSmbConnection::getInstance()
{
    static ComSmbConnection instance;
    return instance;
}

std::optional<std::wstring> ComSmbConnection::mapDrive()
{
    const ScopedCriticalSection lock(lock_);
    if (!drive_.empty())
    {
        // Hosts match on this text, so its spelling stays.
        Log.info(L"Drive ", drive_, L" always mapped.");
        return std::nullopt;
    }

    const ServerCredentials current = CurrentCredentials();
    for (const ProtoConfig& entry : TransportConfig::Instance().GetProtocols())
    {
        if (entry.GetType() != L"SMB" || !entry.IsActive())
            continue;

        const std::wstring remote =
            JoinPath(L"\\\\" + current.server, entry.GetParameter(L"GetRemoteDirPackage"));
        if (std::optional<std::wstring> drive = connect(remote, current.user, current.password))
            return drive;
    }
    return std::nullopt;
}

std::optional<std::wstring> ComSmbConnection::connect(const std::wstring& remote, const std::wstring& user,
                                                      const std::wstring& password)
{
    const ScopedCriticalSection lock(lock_);
    for (wchar_t letter = L'Z'; letter >= L'C'; --letter)
    {
        // The letter of a local disk counts as unconnected too; only the attempt tells.
        const std::wstring drive{letter, L':'};
        if (!IsUnconnected(drive))
            continue;

        if (const DWORD error = AddConnection(remote, drive, user, password); error != NO_ERROR)
        {
            Log.error(L"Error connecting to ", remote, L" with user ", user, L". ", GetErrorText(error));
            if (BelongsToTheLetter(error))
                continue;
            return std::nullopt;
        }

        Log.info(L"Connection to ", remote, L" as ", drive, L" with user ", user, L" created. ");
        drive_ = drive;
        return drive;
    }
    return std::nullopt;
}

bool ComSmbConnection::disconnect()
{
    const ScopedCriticalSection lock(lock_);
    const std::wstring drive = std::exchange(drive_, {});
    if (drive.empty())
        return false;

    const DWORD error = WNetCancelConnection2W(drive.c_str(), CONNECT_UPDATE_PROFILE, FALSE);
    if (error != NO_ERROR)
    {
        return Log.fail(L"Error disconnecting from ", drive, L". ",
                        error == ERROR_NOT_CONNECTED ? L"Connection didn't exist." : GetErrorText(error));
    }

    Log.info(L"Disconnecting from ", drive, L" with success.");
    return true;
}
