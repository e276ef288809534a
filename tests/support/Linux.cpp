#include "support/Linux.h"

#include "support/Folder.h"
#include "support/Waiting.h"

#include <winsock2.h>

#include <atomic>
#include <stdexcept>

namespace
{
template <class Function>
Function* WineFunction(const wchar_t* module, const char* name)
{
    return reinterpret_cast<Function*>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(module), name)));
}

int Spawn(const std::vector<std::string>& command, bool wait)
{
    std::vector<const char*> arguments;
    arguments.reserve(command.size() + 1);
    for (const std::string& argument : command)
        arguments.push_back(argument.c_str());
    arguments.push_back(nullptr);
    return WineFunction<LONG(const char* const*, int)>(L"ntdll", "__wine_unix_spawnvp")(arguments.data(),
                                                                                        wait);
}

/// `call` is bind or connect.
bool TryLoopback(uint16_t port, int (*call)(SOCKET, const sockaddr*, int))
{
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    sockaddr_in address{AF_INET, htons(port)};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    const SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
    const bool worked = call(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    closesocket(probe);
    return worked;
}

Folder Processes()
{
    return Scratch() / L"processes";
}
} // namespace

std::string ToUtf8(const std::wstring& text)
{
    std::string result(text.size() * 3, '\0');
    result.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                                      static_cast<int>(result.size()), nullptr, nullptr));
    return result;
}

std::wstring FromUtf8(const std::string& text)
{
    std::wstring result(text.size(), L'\0');
    result.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                                      static_cast<int>(result.size())));
    return result;
}

std::string LinuxPath(const std::wstring& path)
{
    char* converted =
        WineFunction<char*(const wchar_t*)>(L"kernel32", "wine_get_unix_file_name")(path.c_str());
    if (!converted)
        throw std::runtime_error("No Linux path for " + ToUtf8(path));

    std::string result = converted;
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

int RunLinux(const std::vector<std::string>& command)
{
    return Spawn(command, true);
}

uint16_t FreePort()
{
    // These ports lie below the ones that the system hands out itself, so no connection can take one between
    // the probe and the server's start. A named event claims it among the tests, until this process ends.
    constexpr unsigned first = 20000;
    constexpr unsigned count = 12000;
    static std::atomic<unsigned> next = GetTickCount() * 31 + GetCurrentProcessId() * 97;
    for (unsigned tries = 0; tries < count; ++tries)
    {
        const auto port = static_cast<uint16_t>(first + next++ % count);
        CreateEventW(nullptr, FALSE, FALSE, (L"TestPort" + std::to_wstring(port)).c_str());
        if (GetLastError() != ERROR_ALREADY_EXISTS && TryLoopback(port, bind))
            return port;
    }
    throw std::runtime_error("No free port");
}

LinuxServer::LinuxServer(const std::vector<std::string>& command, uint16_t port) : port_(port)
{
    static int servers = 0;
    name_ = L"server" + std::to_wstring(++servers);

    // Its own session makes the server's id that of a process group, which takes its children along.
    std::vector<std::string> line{"setsid", "sh", "-c", R"(echo $$ >"$0.pid"; exec "$@" >"$0.log" 2>&1)",
                                  LinuxPath(Processes().path(name_))};
    line.insert(line.end(), command.begin(), command.end());
    Spawn(line, false);

    if (!Eventually([&] { return TryLoopback(port_, connect); }))
        throw std::runtime_error(command.front() + " did not start: " + output());
}

void LinuxServer::stop()
{
    const std::wstring file = name_ + L".pid";
    const std::optional<std::string> id = Processes().read(file);
    if (!id)
        return;

    RunLinux({"bash", "-c", "kill -KILL -- -" + *id});
    Processes().remove(file);
    (void)Eventually([&] { return !TryLoopback(port_, connect); });
}

std::string LinuxServer::output() const
{
    return Processes().read(name_ + L".log").value_or("");
}
