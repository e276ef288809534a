#include "HandlelessThreads.h"
#include "HeldStart.h"
#include "Inbox.h"
#include "foundation/system/Network.h"
#include "support/AgentTest.h"

#include <ws2tcpip.h>

#include <future>

using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
constexpr auto MacKey = L"SOFTWARE\\Halvoran\\Dorvane Installer";

std::string Describe(const sockaddr* address)
{
    const auto* ip = reinterpret_cast<const sockaddr_in*>(address);
    return inet_ntoa(ip->sin_addr) + (":" + std::to_string(ntohs(ip->sin_port)));
}

/// Binds a socket to a free loopback port, and answers where that is.
sockaddr BindToFreePort(SOCKET socket)
{
    sockaddr_in wanted{AF_INET};
    wanted.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(socket, reinterpret_cast<const sockaddr*>(&wanted), sizeof wanted), 0);

    sockaddr bound{};
    int size = sizeof bound;
    getsockname(socket, &bound, &size);
    return bound;
}

/// The other end of the channel.
class Peer
{
public:
    Peer()
    {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = UniqueSocket(socket(AF_INET, SOCK_DGRAM, 0));
        address = BindToFreePort(socket_.get());
        setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&Patience),
                   sizeof Patience);
    }

    void send(const sockaddr& to, const std::string& data) const
    {
        EXPECT_EQ(sendto(socket_.get(), data.data(), static_cast<int>(data.size()), 0, &to, sizeof to),
                  static_cast<int>(data.size()));
    }

    std::string receive() const
    {
        char data[4096];
        return {data, static_cast<size_t>(std::max(recv(socket_.get(), data, sizeof data, 0), 0))};
    }

    sockaddr address{};

private:
    UniqueSocket socket_;
};

/// The channel's ports are fixed, and common to the whole machine. So its socket is bound to a free loopback
/// port, and whatever it sends goes to `peer`, after the intended destination was noted.
class UdpChannel : public AgentTest
{
protected:
    UdpChannel() { registry.setString(MacKey, L"DorMAC", L"00aa11bb22cc"); }

    void listen(UdpReceiveCallback callback = FirstInbox::receive)
    {
        start();
        ASSERT_EQ(dll.ListenPort(callback), 1);
    }

    void setServer(const wchar_t* name) { registry.setString(MachineEnvironmentKey, L"DorvaneServer", name); }

    const Peer peer;
    sockaddr agent{};
    std::vector<std::string> destinations;

private:
    const ImportReplacement bind_ = REPLACE_IMPORT(bind, [this](auto, SOCKET socket, auto address, int) {
        EXPECT_EQ(Describe(address), "0.0.0.0:10043");
        agent = BindToFreePort(socket);
        return 0;
    });
    const ImportReplacement sendto_ = REPLACE_IMPORT(
        sendto, [this](auto real, SOCKET socket, const char* data, int length, int flags, auto to, int size) {
            destinations.push_back(Describe(to));
            return real(socket, data, length, flags, &peer.address, size);
        });
};

TEST_F(UdpChannel, PassesDatagramsOnAndOutlastsEmptyAndOversizedOnes)
{
    listen();
    for (const std::string& data :
         {std::string("first"), std::string(), Bytes(2048), Bytes(2049), Bytes(9000)})
        peer.send(agent, data);
    peer.send(agent, "last");

    EXPECT_THAT(FirstInbox::upTo("last"), ElementsAre("first", Bytes(2048), "last"));
    EXPECT_TRUE(trace.has(L"INFO  ListenPort calling"));
}

TEST_F(UdpChannel, OutlastsReportsAboutItsOwnDatagramsButNotABrokenSocket)
{
    static std::atomic<int> calls = 0;
    const auto failing = REPLACE_IMPORT(WSARecvFrom, [](auto real, auto... arguments) {
        constexpr int errors[] = {WSAECONNRESET, WSAENETRESET, 0, WSAENETDOWN};
        const int error = errors[std::min(calls++, 3)];
        WSASetLastError(error);
        return error ? SOCKET_ERROR : real(arguments...);
    });
    listen();
    peer.send(agent, "hello");

    EXPECT_THAT(FirstInbox::upTo("hello"), ElementsAre("hello"));
    EXPECT_TRUE(Eventually(FirstInbox::threadHasEnded));
    EXPECT_EQ(dll.ListenPort(FirstInbox::receive), 0);
}

TEST_F(UdpChannel, AReceiverThatThrowsEndsAloneAndStartsAgainAfterAShutdown)
{
    start();
    {
        const HandlelessThreads noHandles;
        EXPECT_EQ(dll.ListenPort(FirstInbox::receive), 1);
        EXPECT_TRUE(trace.waitFor(L"ERROR Thread Unexpected exception: CreateEvent"));
    }
    EXPECT_EQ(dll.DeinitDorComDll(), 1);

    listen();
    peer.send(agent, "hello");
    EXPECT_THAT(FirstInbox::upTo("hello"), ElementsAre("hello"));
}

TEST_F(UdpChannel, ASecondCallAnswersZeroButReplacesTheCallback)
{
    listen();
    EXPECT_EQ(dll.ListenPort(SecondInbox::receive), 0);
    peer.send(agent, "hello");

    EXPECT_THAT(SecondInbox::upTo("hello"), ElementsAre("hello"));
    EXPECT_THAT(FirstInbox::messages(), IsEmpty());
}

TEST_F(UdpChannel, APortThatWasTakenIsTriedAgainOnlyAfterAShutdownAndTextsStillGoOut)
{
    start();
    auto taken = FAIL_IMPORT(bind, SOCKET_ERROR, WSAEADDRINUSE);
    EXPECT_EQ(dll.ListenPort(FirstInbox::receive), 0);
    taken.undo();
    EXPECT_EQ(dll.ListenPort(FirstInbox::receive), 0);

    setServer(L"192.0.2.7");
    dll.SendUdpTextMessage(L"hello");
    EXPECT_EQ(peer.receive(), "00aa11bb22cc 2 hello");

    dll.DeinitDorComDll();
    listen();
}

TEST_F(UdpChannel, AnswersTheLastSenderOnTheFixedPort)
{
    // Under Wine all that comes over loopback comes from 127.0.0.1, so a second sender is made up.
    static sockaddr_in* sender = nullptr;
    static std::atomic<bool> disguised = false;
    const auto starting = REPLACE_IMPORT(WSARecvFrom, [](auto real, auto socket, auto buffers, auto count,
                                                         auto length, auto flags, auto from, auto... rest) {
        sender = reinterpret_cast<sockaddr_in*>(from);
        return real(socket, buffers, count, length, flags, from, rest...);
    });
    const auto finishing = REPLACE_IMPORT(WSAGetOverlappedResult, [](auto real, auto... arguments) {
        if (disguised)
            sender->sin_addr.s_addr = inet_addr("192.0.2.3");
        return real(arguments...);
    });
    listen();
    EXPECT_EQ(dll.SendUDPMessage("early", 5), -1);

    peer.send(agent, "one");
    FirstInbox::upTo("one");
    EXPECT_EQ(dll.SendUDPMessage("a\0b", 3), 1);
    EXPECT_EQ(peer.receive(), std::string("a\0b", 3));

    disguised = true;
    peer.send(agent, "two");
    FirstInbox::upTo("two");
    setServer(L"192.0.2.7");
    dll.SendUdpTextMessage(L"in between");
    EXPECT_EQ(dll.SendUDPMessage("c", 1), 1);

    EXPECT_EQ(dll.SendUDPMessage("c", 0), -1);
    EXPECT_EQ(dll.SendUDPMessage("c", UINT32_MAX), -1);
    EXPECT_EQ(dll.SendUDPMessage(nullptr, 1), -1);
    EXPECT_THAT(destinations, ElementsAre("127.0.0.1:10042", "192.0.2.7:10042", "192.0.2.3:10042"));

    const auto down = FAIL_IMPORT(sendto, SOCKET_ERROR, WSAENETDOWN);
    EXPECT_EQ(dll.SendUDPMessage("c", 1), -1);
}

TEST_F(UdpChannel, TheCallbackMayAnswer)
{
    static const LoadedDll* library = &dll;
    listen([](const char* data, uint32_t length) { library->SendUDPMessage(data, length); });
    peer.send(agent, "echo");

    EXPECT_EQ(peer.receive(), "echo");
}

TEST_F(UdpChannel, SendsTextsToTheServerOfTheMachineVariableUnderTheFirstMacAddress)
{
    listen();
    setServer(L"192.0.2.7");
    SetEnvironmentVariableW(L"DorvaneServer", L"192.0.2.99");
    EXPECT_EQ(dll.SendUdpTextMessage(L"gr\u00FCn and blue"), 1);
    EXPECT_EQ(peer.receive(), "00aa11bb22cc 2 gr\xFCn and blue");

    setServer(L"localhost");
    registry.setString(MacKey, L"DorMAC", L"ffffffffffff");
    EXPECT_EQ(dll.SendUdpPackageAnswer(L"done"), 1);
    EXPECT_EQ(peer.receive(), "00aa11bb22cc 6 done");
    EXPECT_EQ(dll.SendUdpTextMessage(nullptr), 1);
    EXPECT_EQ(peer.receive(), "00aa11bb22cc 2 ");

    EXPECT_THAT(destinations, ElementsAre("192.0.2.7:10042", "127.0.0.1:10042", "127.0.0.1:10042"));
    EXPECT_EQ(trace.count(L"INFO  SendUdpMessage calling"), 3u);
    EXPECT_EQ(trace.count(L"SendUdpTextMessage failed"), 0u);
}

TEST_F(UdpChannel, ATextThatDoesNotGoOutShowsOnlyInTheTrace)
{
    start();
    setServer(L"192.0.2.7");
    EXPECT_EQ(dll.SendUdpTextMessage(L"no socket yet"), 1);

    dll.ListenPort(nullptr);
    EXPECT_EQ(dll.SendUdpTextMessage(L"\u4E2D"), 1);

    const auto unknown = FAIL_IMPORT(GetAddrInfoW, WSAHOST_NOT_FOUND, WSAHOST_NOT_FOUND);
    EXPECT_EQ(dll.SendUdpPackageAnswer(L"no such server"), 1);

    EXPECT_THAT(trace.linesWith(L"SendUdpTextMessage"),
                ElementsAre(L"ERROR  SendUdpTextMessage failed 10038",
                            L"ERROR  SendUdpTextMessage failed 1113",
                            L"ERROR  SendUdpTextMessage failed 11001"));
    EXPECT_THAT(destinations, IsEmpty());
}

TEST_F(UdpChannel, SendsNoTextWithoutAMacAddress)
{
    listen();
    registry.removeKey(MacKey);
    const auto noAdapter = FAIL_IMPORT(GetAdaptersInfo, ERROR_NO_DATA, ERROR_NO_DATA);

    EXPECT_EQ(dll.SendUdpTextMessage(L"hello"), 1);
    EXPECT_TRUE(trace.has(L"ERROR  SendUdpMessage: could not get own mac address"));
    EXPECT_THAT(destinations, IsEmpty());
}

TEST_F(UdpChannel, TheShutdownEndsTheThreadFreesThePortAndForgetsTheSender)
{
    for (const std::string round : {"first", "second"})
    {
        listen();
        EXPECT_EQ(dll.SendUDPMessage("x", 1), -1);
        peer.send(agent, round);
        ASSERT_THAT(FirstInbox::upTo(round), testing::Contains(round));

        EXPECT_EQ(dll.DeinitDorComDll(), 1);
        EXPECT_TRUE(FirstInbox::threadHasEnded());
        const UniqueSocket successor(socket(AF_INET, SOCK_DGRAM, 0));
        EXPECT_EQ(bind(successor.get(), &agent, sizeof agent), 0);
    }
}

TEST_F(UdpChannel, TheShutdownWaitsForAReceiverThatIsStartingAndEndsItBeforeItClosesTheSocket)
{
    start();
    static SOCKET bound = INVALID_SOCKET;
    static std::atomic<bool> endedBeforeTheClose = false;
    const auto binding = REPLACE_IMPORT(bind, [](auto real, SOCKET socket, auto... rest) {
        bound = socket;
        return real(socket, rest...);
    });
    const HeldStart held;
    const auto closing = REPLACE_IMPORT(closesocket, [&held](auto real, SOCKET socket) {
        if (socket == bound)
            endedBeforeTheClose = held.threadHasEnded();
        return real(socket);
    });
    const auto [listened, shutDown] =
        held.shutDownDuring([this] { return dll.ListenPort(FirstInbox::receive); }, dll.DeinitDorComDll);

    EXPECT_EQ(listened, 1);
    EXPECT_EQ(shutDown, 1);
    EXPECT_TRUE(endedBeforeTheClose);
}
} // namespace
