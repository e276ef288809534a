// An rsync.exe that has the real rsync do its work, because Wine gives no handle for a Linux program.
//
// That rsync reaches the daemon through a relay in this process. So it gets no data while this process is
// suspended. Linux signals it when this process is ended, for Wine may leave a dead process's sockets open.

#include "support/Linux.h"
#include "support/Relay.h"
#include "support/RsyncDepot.h"
#include "support/Waiting.h"

namespace
{
// The file with the id has scripts/lib/run-test end an rsync that is still there when its test is over.
constexpr auto Launcher = R"(echo $$ >"$0"; trap 'kill $!; wait' TERM
                             "${@:2}" </dev/null >"/dev/tcp/127.0.0.1/$1" 2>&1 &
                             wait $!; status=$?; rm -f "$0"; exit $status)";

std::string ToLinuxArgument(const std::wstring& argument)
{
    constexpr std::wstring_view drives = L"/cygdrive/";
    if (!argument.starts_with(drives))
        return ToUtf8(argument);
    return LinuxPath(argument.substr(drives.size(), 1) + L":\\") + ToUtf8(argument.substr(drives.size() + 1));
}

void CopyToOutput(SOCKET connection)
{
    char block[4096];
    DWORD written = 0;
    for (int count; (count = recv(connection, block, sizeof block, 0)) > 0;)
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), block, count, &written, nullptr);
}

bool IsListening(uint16_t port)
{
    const SOCKET probe = ConnectToLoopback(port);
    return probe != INVALID_SOCKET && closesocket(probe) == 0;
}
} // namespace

int wmain(int count, wchar_t** arguments)
{
    const auto depotPort = static_cast<uint16_t>(std::stoi(_wgetenv(RsyncDepot::PortVariable)));
    Line line;
    const Relay relay(depotPort, line);

    const Event outputEnded;
    const TcpServer output([&](SOCKET connection) {
        CopyToOutput(connection);
        outputEnded.set();
    });

    const std::wstring idFile = L"processes/rsync" + std::to_wstring(GetCurrentProcessId()) + L".pid";
    std::vector<std::string> command{"setsid", "setpriv", "--pdeathsig=TERM", "bash", "-c", Launcher};
    command.insert(command.end(), {LinuxPath(Scratch().path(idFile)), std::to_string(output.port()), "env"});
    if (const wchar_t* password = _wgetenv(L"RSYNC_PASSWORD"))
        command.push_back("RSYNC_PASSWORD=" + ToUtf8(password));

    // The relay would turn a refused connection into a broken one, which has another exit code.
    const uint16_t port = IsListening(depotPort) ? relay.port() : depotPort;
    command.insert(command.end(), {"rsync", "--no-human-readable", "--port=" + std::to_string(port)});
    for (int index = 1; index < count; ++index)
        command.push_back(ToLinuxArgument(arguments[index]));

    const int exitCode = RunLinux(command);
    outputEnded.wait(Patience);
    return exitCode;
}
