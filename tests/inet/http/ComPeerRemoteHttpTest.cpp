#include "inet/ComPeerRemoteHttp.h"

#include "support/UnitTest.h"
#include "support/Waiting.h"

#include <thread>

namespace
{
using InternetSession = UnitTest;
using HttpPeer = UnitTest;

ComPeerRemoteHttp MakePeer(const wchar_t* port = L"", const wchar_t* secure = L"")
{
    ComJobDescription description(JobType::ConfigFile, JobKind::Single);
    description.setParameter(JobKey::Servername, L"127.0.0.1");
    description.setParameter(JobKey::Username, L"agent");
    description.setParameter(L"Port", port);
    description.setParameter(L"Secure", secure);
    description.resolveCredentials();
    return ComPeerRemoteHttp(description);
}

/// Counts how often each handle is closed.
ImportReplacement CountCloses(std::map<HINTERNET, int>& closed)
{
    return REPLACE_IMPORT(InternetCloseHandle, [&closed](auto real, HINTERNET handle) {
        ++closed[handle];
        return real(handle);
    });
}

TEST_F(InternetSession, IsOpenedOnceForJobsThatComeTogether)
{
    std::atomic<int> opened = 0;
    const Gate gate;
    const auto slow = REPLACE_IMPORT(InternetOpenW, [&](auto real, const wchar_t* agent, auto... rest) {
        EXPECT_STREQ(agent, L"HALVORAN");
        ++opened;
        gate.pass();
        return real(agent, rest...);
    });

    HINTERNET sessions[2]{};
    {
        const std::jthread first([&] { sessions[0] = getInternetSession(); });
        ASSERT_TRUE(gate.waitUntilReached());
        const std::jthread second([&] { sessions[1] = getInternetSession(); });
        // No event says that the second one is waiting.
        Sleep(100);
        gate.open();
    }
    EXPECT_EQ(opened, 1);
    EXPECT_NE(sessions[0], nullptr);
    EXPECT_EQ(sessions[0], sessions[1]);
}

TEST_F(InternetSession, IsTriedAgainAfterAConnectFailedWithoutIt)
{
    auto noSession = FAIL_IMPORT(InternetOpenW, nullptr, ERROR_NOT_ENOUGH_MEMORY);
    ComPeerRemoteHttp peer = MakePeer();

    DWORD error = 0;
    EXPECT_FALSE(peer.connect(&error));
    EXPECT_EQ(error, ERROR_INVALID_HANDLE);
    EXPECT_TRUE(
        trace.has(L"ERROR Peer remote http Unable to connect to 127.0.0.1 with user agent. Error : Inv"));

    noSession.undo();
    EXPECT_TRUE(peer.connect());
}

TEST_F(HttpPeer, TakesItsPortFromPortAndElseFromSecure)
{
    INTERNET_PORT used = 0;
    const auto spy = REPLACE_IMPORT(InternetConnectW, [&](auto real, HINTERNET session, const wchar_t* server,
                                                          INTERNET_PORT port, auto... rest) {
        used = port;
        return real(session, server, port, rest...);
    });

    const std::tuple<const wchar_t*, const wchar_t*, int> cases[] = {{L"8080", L"true", 8080},
                                                                     {L"", L"true", 443},
                                                                     {L"0", L"true", 443},
                                                                     {L"", L"True", 80},
                                                                     {L"x", L"", 80}};
    for (const auto& [port, secure, expected] : cases)
    {
        ASSERT_TRUE(MakePeer(port, secure).connect());
        EXPECT_EQ(used, expected) << port << ' ' << secure;
    }
}

TEST_F(HttpPeer, ClosesEachHandleOnceWhenACancelComesFirst)
{
    std::map<HINTERNET, int> closed;
    const auto spy = CountCloses(closed);

    ComPeerRemoteHttp peer = MakePeer();
    ASSERT_TRUE(peer.connect());
    {
        const InternetRequest request = peer.openRequest(L"GET", L"file");
        ASSERT_TRUE(request);
        EXPECT_TRUE(peer.disconnect());
        EXPECT_FALSE(request);
    }
    EXPECT_TRUE(peer.disconnect());

    using testing::_, testing::Pair;
    EXPECT_THAT(closed, testing::ElementsAre(Pair(_, 1), Pair(_, 1)));
    EXPECT_EQ(trace.count(L"INFO Peer remote http Disconnecting from 127.0.0.1"), 1u);
}

TEST_F(HttpPeer, LeavesARequestToItsConnectionWhenACancelComesWhileItIsOpened)
{
    std::map<HINTERNET, int> closed;
    const auto spy = CountCloses(closed);
    ComPeerRemoteHttp peer = MakePeer();
    ASSERT_TRUE(peer.connect());
    HINTERNET opened = nullptr;
    const auto cancel = REPLACE_IMPORT(HttpOpenRequestW, [&](auto real, auto... arguments) {
        opened = real(arguments...);
        peer.disconnect();
        return opened;
    });

    {
        const InternetRequest request = peer.openRequest(L"GET", L"file");
        EXPECT_TRUE(opened);
        EXPECT_FALSE(request);
    }
    // Closing the connection has closed the request, whose value another job may hold by now.
    using testing::_, testing::Pair;
    EXPECT_THAT(closed, testing::ElementsAre(Pair(_, 1)));
    EXPECT_FALSE(closed.contains(opened));
}
} // namespace
