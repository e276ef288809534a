#pragma once

#include "foundation/system/Handle.h"
#include "foundation/time/UnixTime.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// Writes one downloaded file. The data goes into a temporary file beside the target, and only a complete
/// one replaces the target. An unfinished one keeps the source's time, by which the next download of the same
/// version finds it and goes on near its end.
///
/// Make the writer, look at GetState(), fetch from GetByteCount() on, Write() each block and Commit().
class WriteLocalEntity
{
public:
    enum class State
    {
        New,
        Resume,
        Error,    ///< Nothing can be written. The reason is traced.
        Complete, ///< The target is in place already.
    };

    /// What a target that has the source's time means.
    enum class SameTime
    {
        IsComplete,
        IsOutdated, ///< The caller knows better, for example from a digest.
    };

    /// What the caller knows of the target and of an unfinished download of it.
    enum class Existing
    {
        Possible,
        None, ///< Neither is there, so neither is looked for.
    };

    /// Asked each time before the writer puts a file in the target's place. False leaves the target as it is,
    /// and the download fails.
    using BeforeReplace = std::function<bool()>;

    /// Without a source time no target counts as complete. Without time and size nothing is resumed, so an
    /// unfinished temporary file is removed.
    WriteLocalEntity(std::wstring target, std::optional<UnixTime> sourceTime,
                     std::optional<uint64_t> expectedSize, SameTime sameTime = SameTime::IsComplete,
                     Existing existing = Existing::Possible, BeforeReplace beforeReplace = {});
    WriteLocalEntity(const WriteLocalEntity&) = delete;
    WriteLocalEntity& operator=(const WriteLocalEntity&) = delete;
    ~WriteLocalEntity();

    /// Replaces a file by the given content in one step. On failure the old file stays as it was.
    [[nodiscard]] static bool WriteWholeFile(const std::wstring& target, std::string_view content,
                                             std::optional<UnixTime> time);

    static std::wstring GetTempFileName(const std::wstring& target);
    /// The path or name of the target that a temporary file belongs to; none for any other file.
    static std::optional<std::wstring> GetTargetName(std::wstring_view tempFile);

    State GetState() const { return state_; }
    /// Where writing goes on.
    uint64_t GetByteCount() const { return byteCount_; }

    /// For a source that tells its time only with its data.
    void SetSourceTime(UnixTime time) { sourceTime_ = time; }

    /// Empties the temporary file, for a source that cannot start in the middle.
    [[nodiscard]] bool Restart();

    /// False unless the whole block was written. The thread's last error then tells why.
    [[nodiscard]] bool Write(std::string_view block);

    /// True when the target is in place now. With bytes missing, or a failed move, it keeps its old content.
    [[nodiscard]] bool Commit();

private:
    static std::wstring HashName(const std::wstring& target);

    State Open(SameTime sameTime, Existing existing);
    std::optional<uint64_t> resumableBytes() const;
    /// Traces the failed write with the file's name and the system's reason, which stays the last error.
    bool failToWrite() const;
    State openTempFile(State state);
    bool stampTempFile();
    void closeTempFile();
    bool moveIntoPlace();

    const std::wstring target_;
    const std::wstring tempFile_;
    std::optional<UnixTime> sourceTime_;
    const std::optional<uint64_t> expectedSize_;
    const BeforeReplace beforeReplace_;
    UniqueHandle file_;
    uint64_t byteCount_ = 0;
    bool writeFailed_ = false;
    bool removeTempFile_ = false;
    State state_ = State::Error;
};
