#include "inet/rsync/RsyncCommand.h"

#include "foundation/files/Path.h"
#include "foundation/text/Concat.h"
#include "foundation/text/Text.h"

#include <algorithm>

namespace
{
constexpr auto RemoteShellKey = L"Rsync_SSH";

/// rsync would take a drive for the name of a server.
std::wstring ToCygwinPath(const std::wstring& path)
{
    if (path.size() < 2 || path[1] != L':')
        return WithSlashes(path);
    return WithSlashes(Concat(L"/cygdrive/", path[0], L'/', path.substr(std::min<size_t>(path.size(), 3))));
}

/// Between double quotes only a double quote, or a backslash before the closing one, means anything to
/// Windows. Every argument here ends in a path with slashes.
bool IsPlainArgument(const std::wstring& text)
{
    return text.find(L'"') == std::wstring::npos && !text.starts_with(L'-');
}

/// The daemon, or rsync at the other end of the remote shell, reads an operand that starts with "-" as an
/// option, whatever the command line here says. A daemon sees the path after its module, without the slashes
/// at its start. A "./" before the level keeps the path that the relative mode creates.
std::wstring WithDashAsName(std::wstring path, bool startsWithModule)
{
    const size_t module = std::min(path.find(L'/'), path.size());
    const size_t start = startsWithModule ? std::min(path.find_first_not_of(L'/', module), path.size()) : 0;
    if (path.compare(start, 1, L"-") == 0)
        path.insert(start, L"./");
    return path;
}

/// The configured folder stays as it is, for it may hold a "/./" on purpose.
std::wstring RemoteDirOf(const ComJobDescription& description)
{
    const std::wstring configured = description.getConfiguredRemoteDir();
    const std::optional<std::wstring> subfolder = description.getRemoteSubfolder();
    return subfolder ? JoinPath(configured, AsWindowsReadsIt(*subfolder)) : configured;
}

/// rsync reads a source as a pattern, in which "*", "?" and "[" stand for other names unless a backslash
/// comes before them. A daemon takes the module, before the first slash, as it stands. The path has slashes
/// only, so that no backslash of its own is read as one that escapes.
std::wstring AsLiteralSource(const std::wstring& path, bool startsWithModule)
{
    const size_t start = startsWithModule ? std::min(path.find(L'/'), path.size()) : 0;
    std::wstring literal = path.substr(0, start);
    for (const wchar_t character : std::wstring_view(path).substr(start))
    {
        if (character == L'*' || character == L'?' || character == L'[')
            literal += L'\\';
        literal += character;
    }
    return literal;
}
} // namespace

RsyncCommand::RsyncCommand(const ComJobDescription& description, const std::wstring& remoteFileName)
    : user_(FileNameOf(description.getUser())), server_(description.getServer()),
      usesRemoteShell_(description.isParameterTrue(RemoteShellKey)),
      remote_(EnsureDelimiter(RemoteDirOf(description), L'/')), local_(description.getLocalDir())
{
    appendThrottle(description);
    options_ += L"-rav";
    choosePaths(description, remoteFileName);
}

std::optional<std::wstring> RsyncCommand::buildCommandLine() const
{
    const std::wstring remote = WithDashAsName(WithSlashes(remote_), !usesRemoteShell_);
    const std::wstring depot =
        Concat(user_, user_.empty() ? L"" : L"@", server_, usesRemoteShell_ ? L":" : L"::",
               uploads_ ? remote : AsLiteralSource(remote, !usesRemoteShell_));
    const std::wstring local = Concat(ToCygwinPath(local_), localNames_ == PathNames::Directory ? L"/" : L"");

    // rsync hands the server's name on to the remote shell as an argument of its own.
    if (!IsPlainArgument(depot) || !IsPlainArgument(local) || !IsPlainArgument(server_))
        return std::nullopt;
    return Concat(L"rsync.exe ", options_, L" \"", uploads_ ? local : depot, L"\" \"",
                  uploads_ ? depot : local, L'"');
}

void RsyncCommand::appendThrottle(const ComJobDescription& description)
{
    const auto percentage = static_cast<int32_t>(description.getNumber(JobKey::Throttling));
    if (percentage >= 1 && percentage <= 99)
        options_ += Concat(L" --throttle=", percentage, L' ');
}

// rsync takes a name as it stands, so each name from outside goes to it as Windows reads it: it then reaches
// the one file or folder that every other transport and every later call reaches.
void RsyncCommand::choosePaths(const ComJobDescription& description, const std::wstring& remoteFileName)
{
    const std::wstring remoteName = AsWindowsReadsIt(remoteFileName);
    const std::wstring localFilePath =
        JoinPath(description.getLocalDir(), AsWindowsReadsIt(description.getLocalFileName()));
    switch (description.jobType)
    {
    case JobType::ConfigFile:
    case JobType::AdditionalFile:
        remote_ += remoteName;
        local_ = localFilePath;
        localNames_ = PathNames::File;
        break;
    case JobType::LogUpload:
    case JobType::Send:
    case JobType::InventoryUpload:
        remote_ += AsWindowsReadsIt(description.getLocalFileName());
        local_ = localFilePath;
        localNames_ = PathNames::File;
        uploads_ = true;
        break;
    case JobType::Package:
    case JobType::AdditionalFiles:
    case JobType::InventoryConfig:
        // In its relative mode rsync makes below the local folder every level of the source after the module,
        // or after the first "/./". The local folder is the cache or the job's own, so the levels of the
        // configured folder stay out. A "/./" of the configured folder itself comes first and still counts.
        if (!remote_.empty())
            remote_ += L"./";
        if (description.jobType == JobType::Package)
            remote_ += AsWindowsReadsIt(description.getPackagePath());
        options_ += L"R --delete ";
        break;
    case JobType::FileExists:
        remote_ += remoteName;
        local_ = ParentFolder(WithBackslashes(JoinPath(local_, remoteName)));
        break;
    case JobType::FileCheck:
        remote_ = Concat(remote_.empty() ? L"/" : remote_, remoteName);
        break;
    default:
        break;
    }
}
