#include "foundation/files/WriteLocalEntity.h"

#include "foundation/Tracer.h"
#include "foundation/files/Files.h"
#include "foundation/files/Path.h"
#include "foundation/text/Text.h"

#include <array>
#include <cwchar>

namespace
{
constexpr Tracer Log{L"WriteLocalEntity"};

constexpr std::wstring_view TempExtension = L".tpt";

/// The end of an interrupted file may never have reached the disk, so this much is fetched again.
constexpr uint64_t ResumeOverlap = 32786;
} // namespace

WriteLocalEntity::WriteLocalEntity(std::wstring target, std::optional<UnixTime> sourceTime,
                                   std::optional<uint64_t> expectedSize, SameTime sameTime, Existing existing,
                                   BeforeReplace beforeReplace)
    : target_(std::move(target)), tempFile_(GetTempFileName(target_)), sourceTime_(sourceTime),
      expectedSize_(expectedSize), beforeReplace_(std::move(beforeReplace))
{
    state_ = Open(sameTime, existing);
    removeTempFile_ = file_ && !(sourceTime_ && expectedSize_);
}

WriteLocalEntity::~WriteLocalEntity()
{
    const DWORD error = GetLastError();
    closeTempFile();
    if (removeTempFile_)
        Log.guard([this] { RemoveFile(tempFile_); });
    SetLastError(error);
}

bool WriteLocalEntity::WriteWholeFile(const std::wstring& target, std::string_view content,
                                      std::optional<UnixTime> time)
{
    WriteLocalEntity writer(target, time, std::nullopt, SameTime::IsOutdated);
    return writer.Write(content) && writer.Commit();
}

std::wstring WriteLocalEntity::GetTempFileName(const std::wstring& target)
{
    return target + L'.' + HashName(target);
}

std::optional<std::wstring> WriteLocalEntity::GetTargetName(std::wstring_view tempFile)
{
    if (!tempFile.ends_with(TempExtension))
        return std::nullopt;

    tempFile.remove_suffix(TempExtension.size());
    const size_t dot = tempFile.find_last_not_of(L" 0123456789abcdef");
    if (dot == std::wstring_view::npos || tempFile[dot] != L'.' || dot + 1 == tempFile.size())
        return std::nullopt;
    return std::wstring(tempFile.substr(0, dot));
}

bool WriteLocalEntity::Restart()
{
    if (!file_)
        return false;
    if (!SeekTo(file_.get(), 0) || !SetEndOfFile(file_.get()))
        return failToWrite();

    byteCount_ = 0;
    state_ = State::New;
    return true;
}

bool WriteLocalEntity::Write(std::string_view block)
{
    if (!file_)
        return false;

    const size_t written = WriteBlock(file_.get(), block);
    byteCount_ += written;
    if (written == block.size())
        return true;

    writeFailed_ = true;
    return failToWrite();
}

bool WriteLocalEntity::Commit()
{
    closeTempFile();
    if (state_ == State::Complete)
        return true;
    if (state_ == State::Error || writeFailed_ || expectedSize_.value_or(byteCount_) != byteCount_)
        return false;
    if (!moveIntoPlace())
        return false;

    state_ = State::Complete;
    removeTempFile_ = false;
    return true;
}

bool WriteLocalEntity::failToWrite() const
{
    const DWORD error = GetLastError();
    Log.error(L"Error writing file ", target_, L" ", GetErrorText(error));
    SetLastError(error);
    return false;
}

std::wstring WriteLocalEntity::HashName(const std::wstring& target)
{
    uint32_t hash = 0;
    for (const wchar_t character : target)
        hash = hash * 33 + character;

    std::array<wchar_t, 9> digits{};
    std::swprintf(digits.data(), digits.size(), L"%2x", hash);
    return Concat(digits.data(), TempExtension);
}

WriteLocalEntity::State WriteLocalEntity::Open(SameTime sameTime, Existing existing)
{
    if (!CreateDirectoryPath(target_, PathNames::File))
    {
        Log.error(L"File ", target_, L" is not valid");
        return State::Error;
    }
    if (existing == Existing::None)
        return openTempFile(State::New);

    if (sameTime == SameTime::IsComplete && sourceTime_ && FileWriteTimeEquals(target_, *sourceTime_))
    {
        RemoveFile(tempFile_);
        return State::Complete;
    }

    const std::optional<uint64_t> present = resumableBytes();
    if (!present)
        return openTempFile(State::New);
    if (present == expectedSize_)
        return moveIntoPlace() ? State::Complete : State::Error;

    byteCount_ = *present > ResumeOverlap ? *present - ResumeOverlap : 0;
    return openTempFile(State::Resume);
}

std::optional<uint64_t> WriteLocalEntity::resumableBytes() const
{
    if (!sourceTime_ || !expectedSize_ || !FileWriteTimeEquals(tempFile_, *sourceTime_))
        return std::nullopt;

    const uint64_t size = GetFileSize64(tempFile_);
    return size <= *expectedSize_ ? std::optional(size) : std::nullopt;
}

WriteLocalEntity::State WriteLocalEntity::openTempFile(State state)
{
    file_ =
        OpenFileHandle(tempFile_, GENERIC_WRITE, 0, state == State::Resume ? OPEN_EXISTING : CREATE_ALWAYS);
    if (!file_)
    {
        Log.error(L"Error opening file ", tempFile_, L" ", LastErrorText());
        return State::Error;
    }

    // A move that fails may still have moved the position, and a file written on from there is corrupt.
    if (byteCount_ > 0 && !SeekTo(file_.get(), byteCount_))
    {
        byteCount_ = 0;
        if (!SeekTo(file_.get(), 0))
        {
            Log.error(L"Error opening file ", tempFile_, L" ", LastErrorText());
            return State::Error;
        }
    }

    if (!stampTempFile())
    {
        Log.error(L"Error setting  new file time ", tempFile_, L" ", LastErrorText());
        return State::Error;
    }
    return state;
}

bool WriteLocalEntity::stampTempFile()
{
    if (!sourceTime_)
        return true;

    const FILETIME time = ToFileTime(*sourceTime_);
    return SetFileTime(file_.get(), nullptr, nullptr, &time);
}

void WriteLocalEntity::closeTempFile()
{
    // The move keeps the time, so the target never shows any other.
    if (file_)
        stampTempFile();
    file_.reset();
}

bool WriteLocalEntity::moveIntoPlace()
{
    if (beforeReplace_ && !beforeReplace_())
        return false;
    if (!MoveFileExW(ToLongPath(tempFile_).c_str(), ToLongPath(target_).c_str(), MOVEFILE_REPLACE_EXISTING))
        return Log.fail(L"Error moving file ", tempFile_, L" to ", target_, L" ", LastErrorText());
    return true;
}
