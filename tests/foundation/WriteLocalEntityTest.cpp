#include "foundation/files/WriteLocalEntity.h"

#include "foundation/text/Text.h"
#include "support/UnitTest.h"

namespace
{
using State = WriteLocalEntity::State;

class Writer : public UnitTest
{
protected:
    const std::wstring target = scratch.path(L"a.bin");
    const std::wstring tempName = WriteLocalEntity::GetTempFileName(target).substr(scratch.path().size() + 1);
};

TEST_F(Writer, NamesItsTemporaryFileAfterThePath)
{
    EXPECT_EQ(WriteLocalEntity::GetTempFileName(L"C:\\a"), L"C:\\a.25c05a.tpt");
    EXPECT_EQ(WriteLocalEntity::GetTargetName(L"C:\\a.25c05a.tpt"), L"C:\\a");
    for (const wchar_t* other : {L"a.tpt", L"a..tpt", L"a.report.tpt", L"a.25c05a.txt"})
        EXPECT_EQ(WriteLocalEntity::GetTargetName(other), std::nullopt) << other;
}

TEST_F(Writer, DecidesFromTheTemporaryFileWhereToGoOn)
{
    const std::string content = Bytes(200'000);
    const struct
    {
        size_t present;
        int64_t time;
        State state;
        uint64_t offset;
    } cases[] = {
        {100'000, SomeTime, State::Resume, 67'214}, {32'787, SomeTime, State::Resume, 1},
        {32'786, SomeTime, State::Resume, 0},       {100'000, SomeTime + 1, State::New, 0},
        {200'001, SomeTime, State::New, 0},         {200'000, SomeTime, State::Complete, 0},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.present);
        scratch.write(L"a.bin", "old", SomeTime - 5);
        scratch.write(tempName, (content + "x").substr(0, each.present), each.time);

        WriteLocalEntity writer(target, SomeTime, content.size());
        ASSERT_EQ(writer.GetState(), each.state);
        EXPECT_EQ(writer.GetByteCount(), each.offset);
        EXPECT_EQ(writer.Write(content.substr(each.offset)), each.state != State::Complete);
        EXPECT_TRUE(writer.Commit());
        EXPECT_TRUE(scratch.tree() == (Tree{{L"a.bin", content}}));
        EXPECT_EQ(scratch.time(L"a.bin"), SomeTime);
    }
}

TEST_F(Writer, GoesBackToTheStartWhenItCannotReachTheResumeOffset)
{
    const std::string content = Bytes(200'000);
    for (const bool startReached : {true, false})
    {
        SCOPED_TRACE(startReached);
        scratch.write(L"a.bin", "old", SomeTime - 5);
        scratch.write(tempName, Bytes(100'000, 3), SomeTime);
        {
            // A move that fails may still have moved the position.
            const auto stray = REPLACE_IMPORT(
                SetFilePointerEx, [&](auto real, HANDLE file, LARGE_INTEGER offset, auto... rest) {
                    const BOOL moved = real(file, offset, rest...);
                    if (offset.QuadPart == 0 && startReached)
                        return moved;
                    SetLastError(ERROR_NEGATIVE_SEEK);
                    return FALSE;
                });
            WriteLocalEntity writer(target, SomeTime, content.size());
            if (startReached)
            {
                EXPECT_EQ(writer.GetByteCount(), 0u);
                EXPECT_TRUE(writer.Write(content) && writer.Commit());
            }
            else
            {
                EXPECT_EQ(writer.GetState(), State::Error);
                EXPECT_FALSE(writer.Commit());
            }
        }
        EXPECT_TRUE(scratch.read(L"a.bin") == (startReached ? content : "old"));
    }
}

TEST_F(Writer, TakesATargetWithTheSourceTimeAsCompleteUnlessTheCallerKnowsBetter)
{
    scratch.write({{L"a.bin", "old"}, {tempName, "n"}});
    EXPECT_EQ(WriteLocalEntity(target, SomeTime, 3).GetState(), State::Complete);
    EXPECT_EQ(scratch.tree(), (Tree{{L"a.bin", "old"}}));

    EXPECT_EQ(WriteLocalEntity(target, std::nullopt, 3).GetState(), State::New);
    EXPECT_TRUE(WriteLocalEntity::WriteWholeFile(target, "new", SomeTime));
    EXPECT_EQ(scratch.tree(), (Tree{{L"a.bin", "new"}}));
}

TEST_F(Writer, KeepsTheOldFileAndAResumableRestWhenBytesAreMissing)
{
    scratch.write(L"a.bin", "old", SomeTime - 5);
    for (const bool commit : {true, false})
    {
        {
            WriteLocalEntity writer(target, SomeTime, 10);
            EXPECT_TRUE(writer.Write("12345"));
            EXPECT_FALSE(commit && writer.Commit());
        }
        EXPECT_EQ(scratch.tree(), (Tree{{L"a.bin", "old"}, {tempName, "12345"}}));
        EXPECT_EQ(scratch.time(tempName), SomeTime);
    }
}

TEST_F(Writer, StartsOverWhenAsked)
{
    scratch.write(tempName, Bytes(50'000));
    WriteLocalEntity writer(target, SomeTime, 60'000);
    ASSERT_TRUE(writer.Restart());
    EXPECT_TRUE(writer.Write(Bytes(60'000, 2)) && writer.Commit());
    EXPECT_TRUE(scratch.read(L"a.bin") == Bytes(60'000, 2));
}

TEST_F(Writer, NeverCommitsAfterAFailedWrite)
{
    scratch.write(L"a.bin", "old");
    {
        WriteLocalEntity writer(target, std::nullopt, std::nullopt);
        const auto diskFull = FAIL_IMPORT(WriteFile, FALSE, ERROR_DISK_FULL);
        EXPECT_FALSE(writer.Write("new"));
        EXPECT_EQ(writer.GetByteCount(), 0u);
        EXPECT_FALSE(writer.Commit());
    }
    EXPECT_EQ(scratch.tree(), (Tree{{L"a.bin", "old"}}));
    EXPECT_TRUE(trace.has(L"ERROR WriteLocalEntity Error writing file "));
}

TEST_F(Writer, CountsOnlyTheBytesThatReachedTheDisk)
{
    // A disk that fills up takes what fits of a block and reports success. The next write fails, or takes
    // nothing and says nothing.
    for (const BOOL nextWrite : {FALSE, TRUE})
    {
        SCOPED_TRACE(nextWrite);
        scratch.write(L"a.bin", "old", SomeTime - 5);
        {
            WriteLocalEntity writer(target, SomeTime, 5);
            bool filled = false;
            const auto shortWrite = REPLACE_IMPORT(
                WriteFile, [&](auto real, auto file, auto data, auto, DWORD* count, auto overlapped) {
                    if (!std::exchange(filled, true))
                        return real(file, data, DWORD{2}, count, overlapped);
                    *count = 0;
                    SetLastError(nextWrite ? ERROR_SUCCESS : ERROR_DISK_FULL);
                    return nextWrite;
                });
            EXPECT_FALSE(writer.Write("12345"));
            EXPECT_EQ(GetLastError(), DWORD{ERROR_DISK_FULL});
            EXPECT_EQ(writer.GetByteCount(), 2u);
            EXPECT_FALSE(writer.Commit());
        }
        EXPECT_EQ(scratch.tree(), (Tree{{L"a.bin", "old"}, {tempName, "12"}}));
        EXPECT_EQ(scratch.time(tempName), SomeTime);
        EXPECT_TRUE(trace.has(L"ERROR WriteLocalEntity Error writing file " + target + L" " +
                              GetErrorText(ERROR_DISK_FULL)));
    }
}

TEST_F(Writer, ReportsAFailedMove)
{
    scratch.write(L"a.bin", "old", SomeTime - 5);
    const UniqueHandle inUse = scratch.lock(L"a.bin");

    WriteLocalEntity writer(target, SomeTime, 3);
    EXPECT_TRUE(writer.Write("new"));
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(WriteLocalEntity(target, SomeTime, 3).GetState(), State::Error);
    EXPECT_EQ(scratch.tree(), (Tree{{L"a.bin", "old"}, {tempName, "new"}}));
    EXPECT_EQ(trace.count(L"Error moving file " + scratch.path(tempName) + L" to " + target + L" "), 2u);
}

TEST_F(Writer, AsksBeforeEachFileThatItPutsInPlace)
{
    int asked = 0;
    bool mayReplace = false;
    const auto make = [&](std::optional<uint64_t> size) {
        return std::make_unique<WriteLocalEntity>(
            target, SomeTime, size, WriteLocalEntity::SameTime::IsComplete,
            WriteLocalEntity::Existing::Possible, [&] { return ++asked, mayReplace; });
    };
    scratch.write(L"a.bin", "old", SomeTime - 5);
    scratch.write(tempName, "new");
    EXPECT_EQ(make(3)->GetState(), State::Error);

    const auto writer = make(std::nullopt);
    EXPECT_TRUE(writer->Write("new"));
    EXPECT_FALSE(writer->Commit());
    EXPECT_EQ(scratch.read(L"a.bin"), "old");
    EXPECT_EQ(asked, 2);

    mayReplace = true;
    EXPECT_EQ(make(3)->GetState(), State::Complete);
    EXPECT_EQ(make(3)->GetState(), State::Complete);
    EXPECT_EQ(scratch.tree(), (Tree{{L"a.bin", "new"}}));
    EXPECT_EQ(asked, 3);
}

TEST_F(Writer, FailsWhenTheTemporaryFileCannotTakeTheSourceTime)
{
    scratch.write(L"a.bin", "old", SomeTime - 5);
    {
        const auto noTime = FAIL_IMPORT(SetFileTime, FALSE, ERROR_ACCESS_DENIED);
        WriteLocalEntity writer(target, SomeTime, 3);
        EXPECT_EQ(writer.GetState(), State::Error);
        EXPECT_FALSE(writer.Commit());
    }
    EXPECT_EQ(scratch.read(L"a.bin"), "old");
    EXPECT_TRUE(trace.has(L"ERROR WriteLocalEntity Error setting  new file time " + scratch.path(tempName) +
                          L" " + GetErrorText(ERROR_ACCESS_DENIED)));
}

TEST_F(Writer, FailsWithoutAFolderOrBesideAnotherWriter)
{
    EXPECT_EQ(WriteLocalEntity(L"Q:\\no\\a.bin", SomeTime, 1).GetState(), State::Error);
    EXPECT_TRUE(trace.has(L"ERROR WriteLocalEntity File Q:\\no\\a.bin is not valid"));

    WriteLocalEntity first(target, std::nullopt, std::nullopt);
    EXPECT_FALSE(WriteLocalEntity::WriteWholeFile(target, "second", std::nullopt));
    EXPECT_TRUE(trace.has(L"Error opening file " + scratch.path(tempName)));
    EXPECT_TRUE(first.Write("first") && first.Commit());
    EXPECT_EQ(scratch.read(L"a.bin"), "first");
}
} // namespace
