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
      remote_(EnsureDelimiter(description.getRemoteDir(), L'/')), local_(description.getLocalDir())
{
    appendThrottle(description);
    options_ += L"-rav";
    choosePaths(description, remoteFileName);
}

std::optional<std::wstring> RsyncCommand::buildCommandLine() const
{
    const std::wstring remote = WithSlashes(remote_);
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

void RsyncCommand::choosePaths(const ComJobDescription& description, const std::wstring& remoteFileName)
{
    switch (description.jobType)
    {
    case JobType::ConfigFile:
    case JobType::AdditionalFile:
        remote_ += remoteFileName;
        local_ = description.getLocalFilePath();
        localNames_ = PathNames::File;
        break;
    case JobType::LogUpload:
    case JobType::Send:
    case JobType::InventoryUpload:
        remote_ += description.getLocalFileName();
        local_ = description.getLocalFilePath();
        localNames_ = PathNames::File;
        uploads_ = true;
        break;
    case JobType::Package:
        remote_ += description.getPackagePath();
        [[fallthrough]];
    case JobType::AdditionalFiles:
    case JobType::InventoryConfig:
        options_ += L"R --delete ";
        break;
    case JobType::FileExists:
        remote_ += remoteFileName;
        local_ = ParentFolder(WithBackslashes(JoinPath(local_, remoteFileName)));
        break;
    case JobType::FileCheck:
        remote_ = Concat(remote_.empty() ? L"/" : remote_, remoteFileName);
        break;
    default:
        break;
    }
}
