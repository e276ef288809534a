// A second agent process, which the test starts while the first one has left its variables and its server in
// the machine. It shares the test's registry and share, initialises the library with the configuration file
// that its first argument names, writes every trace line of the library into the file that its second names,
// one to a line in UTF-8, and ends. The network has one adapter, whose lease offers no option.

#include "servers/DhcpService.h"
#include "support/Linux.h"
#include "support/LoadedDll.h"
#include "support/NetworkProvider.h"
#include "support/PrivateRegistry.h"

#include <fstream>
#include <mutex>

namespace
{
std::mutex Lock;
std::ofstream Lines;

void Write(int32_t /*level*/, const wchar_t* text, uint32_t length)
{
    const std::lock_guard lock(Lock);
    Lines << ToUtf8(std::wstring(text, length)) << '\n';
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 1;

    Lines.open(argv[2], std::ios::binary);
    LoadedDll dll;
    const PrivateRegistry registry(PrivateRegistry::Owner::TheTest);
    const NetworkProvider network;
    DhcpService dhcp;
    dhcp.adapters = {{}};
    if (dll.InitDorComDll(argv[1], nullptr, Write) != 1)
        return 2;

    dll.DeinitDorComDll();
    return Lines.flush() ? 0 : 3;
}
