#include "HandlelessThreads.h"
#include "HeldStart.h"
#include "Inbox.h"
#include "support/AgentTest.h"

#include <future>

using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
void Write(const UniqueHandle& client, const std::string& message)
{
    DWORD written = 0;
    EXPECT_TRUE(
        WriteFile(client.get(), message.data(), static_cast<DWORD>(message.size()), &written, nullptr));
}

/// The pipe gets a name of this test's own, so that the tests can run side by side.
class PipeChannel : public AgentTest
{
protected:
    void listen(PipeReceiveCallback callback = FirstInbox::receive)
    {
        start();
        ASSERT_EQ(dll.ListenPipe(callback), 1);
    }

    UniqueHandle tryToConnect() const
    {
        return UniqueHandle(CreateFileW(name_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    }

    UniqueHandle connect() const
    {
        UniqueHandle client;
        EXPECT_TRUE(Eventually([&] { return static_cast<bool>(client = tryToConnect()); }));
        return client;
    }

    bool pipeIsGone() const { return !tryToConnect() && GetLastError() == ERROR_FILE_NOT_FOUND; }

    std::atomic<int> instancesMade = 0;

private:
    const std::wstring name_ = L"\\\\.\\pipe\\Test" + std::to_wstring(GetCurrentProcessId());
    const ImportReplacement renaming_ =
        REPLACE_IMPORT(CreateNamedPipeW, [this](auto real, const wchar_t* name, auto... rest) {
            EXPECT_STREQ(name, L"\\\\.\\pipe\\VellService");
            ++instancesMade;
            return real(name_.c_str(), rest...);
        });
};

TEST_F(PipeChannel, IsInboundAndOpenToEveryUser)
{
    const auto inspect = REPLACE_IMPORT(CreateNamedPipeW, [](auto real, auto name, DWORD mode, DWORD type,
                                                             DWORD instances, DWORD out, DWORD in,
                                                             DWORD timeout, SECURITY_ATTRIBUTES* security) {
        EXPECT_EQ(mode & PIPE_ACCESS_DUPLEX, DWORD{PIPE_ACCESS_INBOUND});
        EXPECT_THAT((std::vector{instances, out, in, timeout}), ElementsAre(255, 2048, 2048, 0));

        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL list = nullptr;
        GetSecurityDescriptorDacl(security->lpSecurityDescriptor, &present, &list, &defaulted);
        EXPECT_TRUE(present && !list && security->bInheritHandle);
        return real(name, mode, type, instances, out, in, timeout, security);
    });
    listen();

    EXPECT_TRUE(connect());
}

TEST_F(PipeChannel, ServesOneClientAfterTheOtherMessageByMessage)
{
    listen();
    {
        const UniqueHandle client = connect();
        for (const std::string& message : {Bytes(10), std::string(), Bytes(2048)})
            Write(client, message);
    }
    Write(connect(), "next");

    EXPECT_THAT(FirstInbox::upTo("next"), ElementsAre(Bytes(10), "", Bytes(2048), "next"));
    EXPECT_TRUE(trace.has(L"INFO  ListenPipe calling"));
    EXPECT_THAT(trace.linesWith(L"ComNamedPipeListener"), IsEmpty());
}

TEST_F(PipeChannel, DropsALongMessageWhole)
{
    listen();
    const UniqueHandle client = connect();
    for (const std::string& message : {Bytes(2049), Bytes(4096), std::string("between"), Bytes(70'000)})
        Write(client, message);
    Write(client, "last");

    EXPECT_THAT(FirstInbox::upTo("last"), ElementsAre("between", "last"));
    EXPECT_EQ(trace.count(L"ERROR ComNamedPipeListener Dropped a message of more than 2048 bytes"), 3u);
}

TEST_F(PipeChannel, ServesClientsThatCameOrEvenLeftBeforeItWaited)
{
    static UniqueHandle staying;
    const auto quickClients = REPLACE_IMPORT(ConnectNamedPipe, [this](auto real, auto... arguments) {
        if (instancesMade == 1)
            Write(connect(), "left");
        if (instancesMade == 2)
            Write(staying = connect(), "stayed");
        return real(arguments...);
    });
    listen();

    EXPECT_THAT(FirstInbox::upTo("stayed"), ElementsAre("left", "stayed"));
}

TEST_F(PipeChannel, ASecondCallOnlyReplacesTheCallback)
{
    listen();
    const UniqueHandle client = connect();
    EXPECT_EQ(dll.ListenPipe(SecondInbox::receive), 1);
    Write(client, "hello");

    EXPECT_THAT(SecondInbox::upTo("hello"), ElementsAre("hello"));
    EXPECT_THAT(FirstInbox::messages(), IsEmpty());
    dll.DeinitDorComDll();
    EXPECT_EQ(instancesMade, 1);
}

TEST_F(PipeChannel, AListenerThatFailsSaysWhyAndCanBeStartedAgain)
{
    start();
    const auto listenUntil = [&](const std::function<bool()>& condition) {
        return Eventually([&] { return dll.ListenPipe(FirstInbox::receive) == 1 && condition(); });
    };
    const auto traced = [&](const std::wstring& call) {
        return trace.count(L"ERROR ComNamedPipeListener " + call +
                           L" failed for \\\\.\\pipe\\VellService. Access") > 0;
    };
    {
        const auto denied = FAIL_IMPORT(CreateNamedPipeW, INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED);
        EXPECT_TRUE(listenUntil([&] { return traced(L"CreateNamedPipe"); }));
        dll.DeinitDorComDll();
    }
    start();
    {
        const HandlelessThreads noHandles;
        EXPECT_TRUE(
            listenUntil([&] { return trace.count(L"ERROR Thread Unexpected exception: CreateEvent") > 0; }));
        dll.DeinitDorComDll();
    }
    start();
    {
        const auto denied = FAIL_IMPORT(ConnectNamedPipe, FALSE, ERROR_ACCESS_DENIED);
        EXPECT_TRUE(listenUntil([&] { return traced(L"ConnectNamedPipe"); }));
    }

    static std::atomic<bool> waiting = false;
    const auto watch = REPLACE_IMPORT(ConnectNamedPipe, [](auto real, auto... arguments) {
        waiting = true;
        return real(arguments...);
    });
    ASSERT_TRUE(listenUntil([] { return waiting.load(); }));
    Write(connect(), "hello");
    EXPECT_THAT(FirstInbox::upTo("hello"), ElementsAre("hello"));
}

TEST_F(PipeChannel, TheShutdownEndsTheListenerWithASilentClientAndWithoutAny)
{
    listen();
    UniqueHandle silent = connect();
    Write(silent, "first");
    FirstInbox::upTo("first");
    EXPECT_EQ(dll.DeinitDorComDll(), 1);
    EXPECT_TRUE(FirstInbox::threadHasEnded());
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(silent.get(), "x", 1, &written, nullptr));
    silent.reset();
    EXPECT_TRUE(pipeIsGone());

    listen();
    Write(connect(), "second");
    ASSERT_TRUE(Eventually([&] { return instancesMade == 3; }));
    EXPECT_EQ(dll.DeinitDorComDll(), 1);
    EXPECT_TRUE(FirstInbox::threadHasEnded());
    EXPECT_TRUE(pipeIsGone());

    EXPECT_THAT(FirstInbox::messages(), ElementsAre("first", "second"));
    EXPECT_THAT(trace.linesWith(L"ComNamedPipeListener"), IsEmpty());
}

TEST_F(PipeChannel, TheShutdownWaitsForTheCallbackThatIsUnderWay)
{
    static const Gate gate;
    listen([](const char* data, uint32_t length) {
        gate.pass();
        FirstInbox::receive(data, length);
    });
    Write(connect(), "slow");
    ASSERT_TRUE(gate.waitUntilReached());

    auto shutdown = std::async(std::launch::async, dll.DeinitDorComDll);
    EXPECT_TRUE(trace.waitFor(L"Manager beenden"));
    EXPECT_EQ(shutdown.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    gate.open();

    EXPECT_EQ(shutdown.get(), 1);
    EXPECT_THAT(FirstInbox::messages(), ElementsAre("slow"));
}

TEST_F(PipeChannel, TheShutdownWaitsForAListenerThatIsStartingAndEndsIt)
{
    start();
    const HeldStart held;
    const auto [listened, shutDown] =
        held.shutDownDuring([this] { return dll.ListenPipe(FirstInbox::receive); }, dll.DeinitDorComDll);

    EXPECT_EQ(listened, 1);
    EXPECT_EQ(shutDown, 1);
    EXPECT_TRUE(held.threadHasEnded());
    EXPECT_TRUE(pipeIsGone());
}
} // namespace
