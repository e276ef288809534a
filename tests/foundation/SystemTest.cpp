#include "MacAddress.h"
#include "foundation/system/Machine.h"
#include "foundation/system/Network.h"
#include "foundation/system/RegistryKey.h"
#include "foundation/system/StoppableThread.h"
#include "support/UnitTest.h"
#include "support/Waiting.h"

#include <lm.h>
#include <ws2tcpip.h>

#include <cwchar>
#include <memory>

namespace
{
using System = UnitTest;

TEST_F(System, ReadsARegistryValueOfAnyTypeAndLengthAsText)
{
    const UniqueKey key = registry.key(L"SOFTWARE\\Test");
    for (const size_t length : {0, 1, 129, 130, 131, 5000})
    {
        const std::wstring unterminated(length, L'x');
        ASSERT_EQ(RegSetValueExW(key.get(), L"Value", 0, REG_BINARY,
                                 reinterpret_cast<const BYTE*>(unterminated.data()), length * 2),
                  0);
        EXPECT_EQ(RegistryKey::open(L"SOFTWARE\\Test").getString(L"Value"), unterminated);
    }

    std::wstring text = L"kept";
    EXPECT_EQ(QueryRegistryString(key.get(), L"Missing", text), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(text, L"kept");
    EXPECT_EQ(RegistryKey::open(L"SOFTWARE\\Missing").getString(L"Value"), std::nullopt);
}

TEST_F(System, TheMacAddressIsTheConfiguredOneOrTheFirstAdapters)
{
    const auto adapters = REPLACE_IMPORT(GetAdaptersInfo, [](auto, IP_ADAPTER_INFO* list, ULONG* size) {
        if (std::exchange(*size, 2 * sizeof *list) < 2 * sizeof *list)
            return ERROR_BUFFER_OVERFLOW;
        list[0] = {
            .Next = &list[1], .AddressLength = 6, .Address = {0x00, 0x1B, 0xC2, 0x03, 0xFE, 0x50, 0x77}};
        list[1] = {.AddressLength = 6};
        return ERROR_SUCCESS;
    });
    EXPECT_EQ(GetMACAddress(), "001bc203fe50");

    const std::wstring key = L"SOFTWARE\\Halvoran\\Dorvane Installer";
    registry.setString(key, L"DorMAC", L"");
    EXPECT_EQ(GetMACAddress(), "001bc203fe50");
    registry.setString(key, L"DorMAC", L"AA-bb");
    EXPECT_EQ(GetMACAddress(), "AA-bb");

    const auto none = FAIL_IMPORT(GetAdaptersInfo, ERROR_NO_DATA, 0);
    EXPECT_EQ(GetNICAddress(), "");
}

TEST_F(System, ThePortTestNeedsAListener)
{
    const WinsockSession winsock;
    const UniqueSocket server(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address = ResolveAddress(L"127.0.0.1", 0).value();
    int size = sizeof address;
    ASSERT_EQ(bind(server.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(getsockname(server.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
    const uint16_t port = ntohs(address.sin_port);

    EXPECT_FALSE(CanConnectTcp(L"127.0.0.1", port));
    ASSERT_EQ(listen(server.get(), 5), 0);
    EXPECT_TRUE(CanConnectTcp(L"localhost", port));
    EXPECT_EQ(ResolveHostToIp(L"localhost"), L"127.0.0.1");

    const auto unknown = FAIL_IMPORT(GetAddrInfoW, WSAHOST_NOT_FOUND, WSAHOST_NOT_FOUND);
    EXPECT_FALSE(CanConnectTcp(L"localhost", port));
    EXPECT_EQ(ResolveHostToIp(L"localhost"), std::nullopt);
}

TEST_F(System, TellsADomainFromAWorkgroup)
{
    NETSETUP_JOIN_STATUS joined = NetSetupDomainName;
    const auto join = REPLACE_IMPORT(NetGetJoinInformation, [&](auto, auto, LPWSTR* name, auto* status) {
        NetApiBufferAllocate(sizeof L"CORP", reinterpret_cast<void**>(name));
        std::wcscpy(*name, L"CORP");
        *status = joined;
        return DWORD{NERR_Success};
    });
    const std::pair<NETSETUP_JOIN_STATUS, bool> cases[] = {
        {NetSetupDomainName, true}, {NetSetupWorkgroupName, false}, {NetSetupUnknownStatus, false}};
    for (const auto& [status, isDomain] : cases)
    {
        joined = status;
        bool domain = !isDomain;
        EXPECT_EQ(GetJoinDomainName(&domain), L"CORP");
        EXPECT_EQ(domain, isDomain) << status;
    }

    const auto unknown = FAIL_IMPORT(NetGetJoinInformation, DWORD{ERROR_ACCESS_DENIED}, 0);
    bool domain = true;
    EXPECT_EQ(GetJoinDomainName(&domain), L"");
    EXPECT_FALSE(domain);
}

TEST_F(System, KnowsWhichProcessesRun)
{
    EXPECT_TRUE(IsProcessRunning(GetCurrentProcessId()));
    EXPECT_FALSE(IsProcessRunning(0x7FFF'FFF1));
}

TEST_F(System, AStoppableThreadStartsAnewOnceItsBodyHasReturnedThoughItsThreadStillEnds)
{
    static const Event ending;
    static const Event released;
    static const Event restarted;
    // What the body holds goes after it has returned, and keeps its thread until a start joins that thread.
    struct Holding
    {
        Holding() = default;
        Holding(const Holding&) = delete;
        Holding& operator=(const Holding&) = delete;
        ~Holding()
        {
            ending.set();
            released.wait(Patience);
        }
    };
    const DWORD tester = GetCurrentThreadId();
    const auto joining = REPLACE_IMPORT(WaitForSingleObject, [tester](auto real, HANDLE object, DWORD time) {
        if (GetCurrentThreadId() == tester && time == INFINITE)
            released.set();
        return real(object, time);
    });

    StoppableThread thread;
    ASSERT_TRUE(thread.start([holding = std::make_shared<Holding>()](const Event&) {}));
    ASSERT_TRUE(ending.wait(Patience));

    EXPECT_TRUE(thread.start([](const Event&) { restarted.set(); }));
    EXPECT_TRUE(restarted.wait(Patience));
    released.set();
    thread.stop();
}

TEST_F(System, AStoppableThreadThatTheSystemCouldNotMakeStartsOnTheNextTry)
{
    StoppableThread thread;
    {
        const auto noThreads = FAIL_IMPORT(CreateThread, HANDLE{}, ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_FALSE(thread.start([](const Event&) {}));
        EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_ENOUGH_MEMORY});
    }
    const Event started;
    EXPECT_TRUE(thread.start([&](const Event&) { started.set(); }));
    EXPECT_TRUE(started.wait(Patience));
    thread.stop();
}
} // namespace
