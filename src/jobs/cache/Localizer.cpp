/*
 * Prepares the configured local folders: creates missing ones, hides them and gives them fixed
 * access lists. Init() makes the temporary folder first and fails without it. A registry switch
 * then decides whether folders that already exist get their rights rewritten, and
 * SetupDirectories() runs its table of folders and rights through EnsureDirectory(). Trouble with
 * one of these folders is logged and the others still get their turn, so Init() returns true all
 * the same. A lock makes concurrent calls of Init() take turns.
 */
#include "jobs/cache/Localizer.h"

#include "foundation/Tracer.h"
#include "foundation/config/TransportConfig.h"
#include "foundation/files/Files.h"
#include "foundation/files/Path.h"
#include "foundation/system/RegistryKey.h"
#include "foundation/text/Text.h"

#include <aclapi.h>
#include <initializer_list>
#include <map>
#include <sddl.h>

namespace
{
constexpr Tracer Log{L"Localizer"};

// These SIDs are the same on every Windows installation, while the names of such accounts vary
// with its language.
constexpr auto AdministratorsSid = L"S-1-5-32-544";
constexpr auto SystemSid = L"S-1-5-18";
constexpr auto EveryoneSid = L"S-1-1-0";

/// The access mask of each SID.
using RightsTable = std::map<std::wstring, DWORD>;

// Concerns only folders that were there before; a newly created one gets its listed rights either
// way.
enum class ExistingRights
{
    Replace,
    Keep,
};

RightsTable BaseRights()
{
    return {{AdministratorsSid, GENERIC_ALL}, {SystemSid, GENERIC_ALL}};
}

/// The generic file rights share their standard bits, so they are joined here rather than in one expression.
constexpr DWORD Joined(std::initializer_list<DWORD> masks)
{
    // FILE_GENERIC_READ, 0x120089, and FILE_GENERIC_WRITE, 0x120116, give 0x12019F. Both contain
    // 0x120000, so adding them up would give a wrong mask.
    DWORD joined = 0;
    for (const DWORD mask : masks)
        joined |= mask;
    return joined;
}

RightsTable EveryoneMay(DWORD mask)
{
    RightsTable rights = BaseRights();
    rights[EveryoneSid] = mask;
    return rights;
}

// A value that is missing or cannot be read counts as switched on; only a stored 0 keeps the
// existing rights.
ExistingRights ReadNtfsRightsSwitch()
{
    const std::optional<DWORD> value =
        RegistryKey::open(L"SOFTWARE\\halvoran\\Agent").getNumber(L"SetNTFSCacheRights");
    if (!value)
        return ExistingRights::Replace;

    Log.info(L"SetNTFSCacheRights is set to ", *value);
    return *value != 0 ? ExistingRights::Replace : ExistingRights::Keep;
}

void SetDirectoryRights(const std::wstring& folder, const RightsTable& rights)
{
    // The entries hold bare pointers to these SIDs, so the SIDs must live until the access list
    // has been built.
    std::vector<UniqueLocal<PSID>> sids;
    std::vector<EXPLICIT_ACCESS_W> entries;
    std::wstring users;
    for (const auto& [user, mask] : rights)
    {
        UniqueLocal<PSID>& sid = sids.emplace_back();
        if (!ConvertStringSidToSidW(user.c_str(), sid.put()))
        {
            Log.error(L"Could not convert string-format SID ", user, L" into a SID. ", LastErrorText());
            continue;
        }

        // The inheritance flags pass each entry on to the subfolders and files.
        entries.push_back({mask, SET_ACCESS, SUB_CONTAINERS_AND_OBJECTS_INHERIT, {}});
        BuildTrusteeWithSidW(&entries.back().Trustee, sid.get());
        users.append(users.empty() ? L"" : L",").append(user);
    }
    // One SID that could not be converted cancels the whole change, since a list without it would
    // shut that account out.
    if (entries.size() != rights.size())
        return;

    // Built with no old list to merge, so it holds the entries of the table and nothing else.
    UniqueLocal<PACL> list;
    if (const DWORD error =
            SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), nullptr, list.put()))
        return Log.error(L"Could not create ACL for ", users, L". ", GetErrorText(error));

    // The protected flag cuts off inheritance from the parent folder, whose entries would
    // otherwise join these.
    if (const DWORD error =
            SetNamedSecurityInfoW(ToLongPath(folder).data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, list.get(), nullptr))
        return Log.error(L"Could not set folder rights for ", folder, L". ", GetErrorText(error));

    Log.info(L"Rights for ", folder, L" is set for user(s) ", users, L". ");
}

void Hide(const std::wstring& folder)
{
    const std::wstring path = ToLongPath(folder);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_HIDDEN))
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
}

void EnsureDirectory(const std::wstring& folder, const RightsTable& rights, ExistingRights existing)
{
    // Noted before the creation, since afterwards a new folder could not be told from an old one,
    // and Keep would leave it without its listed rights.
    const bool isNew = !DirectoryExists(folder);
    if (isNew && !CreateDirectoryPath(folder, PathNames::Directory))
        return Log.error(L"Local Directory ", folder, L" does not exist or could not be created.");

    Hide(folder);
    // An empty table means that the folder's rights are left alone, even when it is new: it keeps
    // what it got on creation.
    if (!rights.empty() && (isNew || existing == ExistingRights::Replace))
        SetDirectoryRights(folder, rights);
}

void SetupDirectories(ExistingRights existing)
{
    const TransportConfig& config = TransportConfig::Instance();
    const std::pair<std::wstring, RightsTable> folders[] = {
        {config.GetLocalCache(), EveryoneMay(FILE_GENERIC_READ)},
        {config.GetLocalDirUserValues(), EveryoneMay(FILE_GENERIC_READ)},
        {config.GetLocalDirMachineValues(), EveryoneMay(FILE_GENERIC_READ)},
        {config.GetLocalDirUserDDC(), BaseRights()},
        {config.GetLocalDirMachineDDC(), BaseRights()},
        {config.GetLocalDirDDS(), BaseRights()},
        {config.GetLocalDirLog(), EveryoneMay(Joined({FILE_GENERIC_READ, FILE_GENERIC_WRITE}))},
        {config.GetLocalDirInv(), EveryoneMay(Joined({FILE_GENERIC_READ, FILE_GENERIC_WRITE}))},
        {config.GetLocalDirAdditionalFiles(), EveryoneMay(Joined({FILE_GENERIC_READ, FILE_GENERIC_EXECUTE}))},
        {config.GetLocalDirPackage(), EveryoneMay(Joined({FILE_GENERIC_READ, FILE_GENERIC_EXECUTE}))},
        {config.GetLocalDirInvConfig(), {}},
    };
    for (const auto& [folder, rights] : folders)
        EnsureDirectory(folder, rights, existing);
}
} // namespace

Localizer& Localizer::Instance()
{
    static Localizer instance;
    return instance;
}

bool Localizer::Init()
{
    const ScopedCriticalSection lock(lock_);

    const std::wstring scratch = GetTransportTempDir();
    if (!CreateDirectoryPath(scratch, PathNames::Directory))
        return Log.fail(L"Could not access folder ", scratch);

    SetupDirectories(ReadNtfsRightsSwitch());
    return true;
}
