#include "smb/Token.h"

#include "foundation/Tracer.h"
#include "foundation/files/FileFind.h"
#include "foundation/files/Files.h"
#include "foundation/files/Path.h"
#include "foundation/system/CriticalSection.h"
#include "foundation/system/Machine.h"
#include "foundation/text/Text.h"

#include <map>

namespace
{
constexpr Tracer Log{L"Token"};

constexpr int HighestTokenNumber = 999;
constexpr int MostAttempts = 10;
/// Time for another agent to finish with the file that both were after.
constexpr DWORD PauseMilliseconds = 50;

struct Holders
{
    /// Held across the depot's file operations, so that the counts always match the files.
    CriticalSection lock;
    std::map<std::wstring, int32_t> countByFolder;
};

Holders& GetHolders()
{
    static Holders holders;
    return holders;
}

/// It never replaces a file, which is what lets the depot decide between agents.
bool Rename(const std::wstring& from, const std::wstring& to)
{
    return MoveFileW(ToLongPath(from).c_str(), ToLongPath(to).c_str());
}

std::wstring ThreeDigits(int number)
{
    return std::to_wstring(1000 + number).substr(1);
}
} // namespace

Token::Token(std::wstring folder, const std::wstring& identity)
    : folder_(std::move(folder)), key_(ComparableName(identity))
{
}

Token::~Token()
{
    if (holds_)
        Log.guard([this] { Release(); });
}

bool Token::Reserve()
{
    clientFile_ = GetClientTokenName();

    const ScopedCriticalSection lock(GetHolders().lock);
    int32_t& count = GetHolders().countByFolder[key_];
    if (count != 0)
        Log.info(L"Token has been already reserved ", count, L" time(s).");
    else if (!takeFromDepot())
        return false;

    ++count;
    holds_ = true;
    return true;
}

void Token::Release()
{
    const ScopedCriticalSection lock(GetHolders().lock);
    if (--GetHolders().countByFolder[key_] > 0)
    {
        Log.info(L"Token is acquired by another job(s), it will be moved back later");
        return;
    }

    Log.info(L"Token can be moved back");
    MoveBack();
}

bool Token::takeFromDepot() const
{
    for (int attempt = 0; attempt < MostAttempts; ++attempt)
    {
        if (attempt > 0)
            Sleep(PauseMilliseconds);

        Log.info(L"Token has not been reserved yet. Doing it.");
        EnsureReleased();
        if (const Attempt result = ReserveTokenFile(); result != Attempt::Lost)
            return result == Attempt::Taken;
    }
    return Log.fail(L"Could not take a token file at ", folder_, L" in ", MostAttempts, L" attempts");
}

/// A process that was killed has left its token under the agent's name.
void Token::EnsureReleased() const
{
    Log.info(L"Ensure token file releasead, search for ", clientFile_);
    if (PathExists(clientFile_))
        MoveBack();
}

Token::Attempt Token::ReserveTokenFile() const
{
    const std::wstring pattern = folder_ + L"\\Token*.tok";
    FileFind search;
    if (!search.FindFirst(pattern))
    {
        Log.error(L"Token files not found at ", pattern);
        return Attempt::Failed;
    }

    // A file that another process holds open must not keep this agent from the other tokens.
    std::wstring source;
    DWORD error = ERROR_SUCCESS;
    do
    {
        source = JoinPath(folder_, search.GetFileName());
        error = MoveToken(source);
    } while (error == ERROR_SHARING_VIOLATION && search.FindNext());
    search.Close();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_SHARING_VIOLATION)
        return Attempt::Lost;
    if (error != ERROR_SUCCESS)
    {
        Log.error(L"Could not move file ", source, L" to ", clientFile_, L". ", GetErrorText(error));
        return Attempt::Failed;
    }

    const UniqueHandle file = OpenFileHandle(clientFile_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    if (!file)
    {
        Log.error(L"Could not create file ", clientFile_, LastErrorText());
        return Attempt::Failed;
    }

    // The depot tells by these times how long a token has been held.
    const FILETIME now = ToFileTime(UnixNow());
    SetFileTime(file.get(), nullptr, &now, &now);
    Log.info(L"Reserved token  ", clientFile_);
    return Attempt::Taken;
}

DWORD Token::MoveToken(const std::wstring& source) const
{
    if (PathExists(clientFile_))
    {
        Log.warning(L"Token file ", clientFile_, L" already exists");
        return ERROR_SUCCESS;
    }

    Log.info(L"Moving file ", source, L" to ", clientFile_);
    return Rename(source, clientFile_) ? ERROR_SUCCESS : GetLastError();
}

/// A file that cannot be moved stays under the agent's name, where the next reservation finds it.
void Token::MoveBack() const
{
    if (!PathExists(clientFile_))
    {
        Log.warning(L"Token file ", clientFile_, L" not found");
        return;
    }

    for (int number = 1; number <= HighestTokenNumber; ++number)
    {
        const std::wstring target = Concat(folder_, L"\\Token", ThreeDigits(number), L".tok");
        Log.info(L"Try to move token file ", clientFile_, L" back to ", target);
        if (Rename(clientFile_, target))
        {
            Log.info(L"Token file ", clientFile_, L" moved back to ", target);
            return;
        }
    }
}

std::wstring Token::GetClientTokenName() const
{
    // Asked once, so that a token is found again after the machine has joined a domain.
    static const std::wstring name = Concat(GetJoinDomainName(), L'.', GetLocalComputerName(), L".tok");
    return Concat(folder_, L'\\', name);
}
