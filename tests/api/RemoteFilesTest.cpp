#include "support/AgentTest.h"

#include <rpc.h>

namespace
{
/// Text files in the token folder of the depot's share.
class RemoteFiles : public AgentTest
{
protected:
    RemoteFiles()
    {
        tokens.makeFolder();
        start();
    }

    ~RemoteFiles() override { tokens.remove(name); }

    int32_t open(int32_t& handle) const
    {
        return dll.OpenRemoteFile_syn(name.c_str(), 600, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, 0,
                                      &handle);
    }

    // All tests share this folder, so the file is named after this test's scratch folder.
    const Folder tokens{L"C:\\scratch\\Ostrale$\\Tokens"};
    const std::wstring name = Scratch().sharePath() + L".txt";
};

TEST_F(RemoteFiles, AReadHandsBackWhatFitsAndWritesNothingPastTheBuffer)
{
    int32_t handle = 0;
    ASSERT_EQ(open(handle), 1);
    ASSERT_EQ(dll.WriteRemoteFile_syn(handle, L"abcdef"), 1);

    const auto read = [&](uint32_t capacity) {
        std::wstring buffer(12, L'#');
        const int32_t result = dll.ReadRemoteFile_syn(handle, buffer.data(), capacity);
        return std::pair(result, buffer);
    };
    EXPECT_EQ(read(0), std::pair(0, std::wstring(12, L'#')));
    for (const uint32_t capacity : {1u, 2u, 3u})
        EXPECT_EQ(read(capacity), std::pair(1, L'\0' + std::wstring(11, L'#'))) << capacity;
    EXPECT_EQ(read(5), std::pair(1, std::wstring(L"ab\0#########", 12)));
    EXPECT_EQ(read(10), std::pair(1, std::wstring(L"abcdef\0#####", 12)));
    EXPECT_TRUE(trace.hasInOrder({L"read bytes 2", L"read bytes 6"}));

    EXPECT_EQ(dll.CloseRemoteFile_syn(handle), 1);
    const size_t jobs = notifications.all().size();
    wchar_t text[10];
    EXPECT_EQ(dll.ReadRemoteFile_syn(handle, text, 10), 0);
    EXPECT_EQ(dll.WriteRemoteFile_syn(0, L"x"), 0);
    EXPECT_EQ(dll.CloseRemoteFile_syn(handle), 0);
    EXPECT_EQ(notifications.all().size(), jobs);
    EXPECT_EQ(dll.ReadAll_syn(), 0);
}

TEST_F(RemoteFiles, AHandleThatCouldNotBeClosedCanBeClosedAgain)
{
    int32_t handle = 0;
    ASSERT_EQ(open(handle), 1);
    {
        const auto shareLost = REPLACE_IMPORT(GetFileAttributesW, [](auto real, const wchar_t* path) {
            if (!std::wstring_view(path).starts_with(L"\\\\"))
                return real(path);
            SetLastError(ERROR_NETNAME_DELETED);
            return INVALID_FILE_ATTRIBUTES;
        });
        EXPECT_NE(dll.CloseRemoteFile_syn(handle), 1);
    }
    EXPECT_TRUE(trace.has(L"ERROR  Job CloseRemoteFile_syn for file with handle " + std::to_wstring(handle) +
                          L" failed."));

    EXPECT_EQ(dll.CloseRemoteFile_syn(handle), 1);
}

TEST_F(RemoteFiles, AnOpenThatTheJobManagerRefusesLeavesNoHandleBehind)
{
    depot.write(L"dds/site.dds", "dds");
    const Gate writing;
    const auto held = REPLACE_IMPORT(WriteFile, [&](auto real, auto... arguments) {
        writing.pass();
        return real(arguments...);
    });
    const GUID running = startJob(dll.GetDDS);
    ASSERT_TRUE(writing.waitUntilReached());

    int32_t handle = 0;
    {
        // The open gets the id of the job that runs.
        const auto sameId = REPLACE_IMPORT(UuidCreate, [&](auto, GUID* id) {
            *id = running;
            return RPC_S_OK;
        });
        EXPECT_EQ(open(handle), 0);
    }
    EXPECT_NE(handle, 0);
    EXPECT_THAT(trace.linesWith(L"WARNING Job Manager Job "),
                testing::Contains(testing::EndsWith(L" exist")));

    writing.open();
    finish(running);
    EXPECT_EQ(open(handle), 1);
    EXPECT_EQ(dll.CloseRemoteFile_syn(handle), 1);
}
} // namespace
