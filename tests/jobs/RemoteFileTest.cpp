#include "jobs/EngineTest.h"

#include "support/FakeClock.h"

namespace
{
using namespace ComJobFactory;
using namespace std::string_literals;

class RemoteFile : public EngineTest
{
protected:
    /// A record that holds a real file open, which nobody else can then open.
    uint32_t openLocked(const std::wstring& name, int32_t lifetime)
    {
        const std::wstring path = scratch.write(name, "text");
        UniqueHandle handle = scratch.lock(name, 0);
        const std::shared_ptr<TokenFile> file = handles.openFileHandle(name, lifetime);
        EXPECT_TRUE(file->SetFromHandle(handle, path));
        EXPECT_TRUE(isLocked(name));
        return file->internId;
    }

    bool isLocked(const std::wstring& name) const { return !scratch.read(name); }

    FileHandleTable& handles = manager.fileHandles();
    FakeClock clock;
};

TEST_F(RemoteFile, AnExpiredOrClearedRecordClosesItsFile)
{
    const uint32_t byId = openLocked(L"by-id", 10);
    openLocked(L"by-name", 10);
    openLocked(L"cleared", 99);

    clock.advance(10);
    EXPECT_TRUE(handles.getFileHandle(byId));
    EXPECT_FALSE(createOpenRemoteFileJob(NewGuid(), L"by-name", 10, 0, 0, 0));
    EXPECT_TRUE(trace.has(L"ERROR Job Factory  File handle for file always exists."));

    clock.advance(1);
    EXPECT_FALSE(createReadRemoteFileJob(NewGuid(), byId));
    EXPECT_TRUE(trace.has(L" could not create JobReadRemoteFile_syn: no valid handle-Id."));
    EXPECT_TRUE(createOpenRemoteFileJob(NewGuid(), L"by-name", 10, 0, 0, 0));
    EXPECT_FALSE(isLocked(L"by-id") || isLocked(L"by-name"));

    manager.shutdown();
    EXPECT_FALSE(isLocked(L"cleared"));
}

TEST_F(RemoteFile, OneJobAtATimeWorksOnARecordAndKeepsItAlive)
{
    const Gate gate;
    onRun = [&](auto&) { return gate.pass(), true; };
    const uint32_t handle = openLocked(L"file", 60);
    JobPtr madeTogether = createCloseRemoteFileJob(NewGuid(), handle);
    const GUID reading = add(createReadRemoteFileJob(NewGuid(), handle));

    EXPECT_FALSE(manager.addJob(std::move(madeTogether)));
    EXPECT_FALSE(createReadRemoteFileJob(NewGuid(), handle));
    EXPECT_TRUE(trace.has(L" could not create JobReadRemoteFile_syn: job for handle-Id running."));

    EXPECT_TRUE(handles.closeFileHandle(handle));
    EXPECT_TRUE(isLocked(L"file"));
    gate.open();
    notifications.waitForEnd(reading);
    EXPECT_TRUE(Eventually([&] { return !isLocked(L"file"); }));
}

TEST_F(RemoteFile, RefusesATextThatWouldWipeTheFile)
{
    const uint32_t handle = handles.openFileHandle(L"file", 60)->internId;
    EXPECT_EQ(createWriteRemoteFileJob(NewGuid(), handle, L"caf\u00e9")->description().data, "caf\xe9");
    EXPECT_FALSE(createWriteRemoteFileJob(NewGuid(), handle, L"\u4e2d"));
}

TEST_F(RemoteFile, RunsOutOfIdsWithoutHanging)
{
    for (int count = 0; count < 32767; ++count)
        ASSERT_THAT(handles.openFileHandle(L"file", 60)->internId,
                    testing::AllOf(testing::Ge(1u), testing::Le(32767u)));
    EXPECT_FALSE(createOpenRemoteFileJob(NewGuid(), L"one more", 60, 0, 0, 0));
}

TEST_F(RemoteFile, SendsItsHandlesInTheOppositeOrderToTheAnswer)
{
    const std::string numbers = "\1\0\0\0\0\0\0\0\2\0\0\0\0\0\0\0\3\0\0\0\0\0\0\0\4\0\0\0\0\0\0\0"s;
    const std::string answer = numbers + "xy\0"s;
    TokenFile file(L"name", 60);
    file.fullPath = L"abc";
    StreamReader reader(answer);
    file.Unpack(reader);

    EXPECT_EQ(file.size, 3);
    EXPECT_EQ(file.lastWriteTime, 4);
    EXPECT_THAT(file.Pack().value(), testing::EndsWith("<" + std::to_string(GetCurrentProcessId()) +
                                                       ">\0abc\0xy\0\2\0\0\0\0\0\0\0\1\0\0\0\0\0\0\0"s));

    StreamReader tooShort(numbers);
    EXPECT_THROW(file.Unpack(tooShort), StreamReaderException);
    file.fullPath = L"\u4e2d";
    EXPECT_EQ(file.Pack(), std::nullopt);
}
} // namespace
