/*
 * Runs a real rsync daemon on a loopback port, with its settings, secrets and log in a scratch
 * folder named after that port. Clients reach it through a relay. The constructor changes this
 * process's environment, so programs started afterwards inherit the search path and the relay's
 * port, not the daemon's.
 */
#include "support/RsyncDepot.h"

#include "support/NetworkProvider.h"

#include <filesystem>

namespace
{
// After its script, sh -c takes the next argument as $0 and the one after as $1: here the port and
// the configuration's path. The exec leaves no shell between the caller and the daemon.
std::vector<std::string> DaemonCommand(const Folder& root, uint16_t port)
{
    const Folder home = Scratch() / (L"rsyncd" + std::to_wstring(port));
    const std::string user = ToUtf8(DepotUser);
    const std::wstring secrets = home.write(L"secrets", user + ":" + ToUtf8(DepotPassword) + "\n");

    std::string settings = "use chroot = no\nread only = no\nreverse lookup = no\nstrict modes = no\n"
                           "log file = " +
                           LinuxPath(home.path(L"log")) + "\nauth users = " + user +
                           "\nsecrets file = " + LinuxPath(secrets) + "\n";
    for (const auto& [key, name] : EntryFor(L"", L"").parameters)
        settings += "[" + ToUtf8(name) + "]\npath = " + LinuxPath(root.makeFolder(name)) + "\n";
    // The whole depot too, whose folders the configuration then names below the module.
    settings += "[depot]\npath = " + LinuxPath(root.makeFolder()) + "\n";

    // Started by root, the daemon would otherwise work as a user who cannot reach the scratch folder.
    return {
        "sh", "-c",
        R"sh(exec rsync --daemon --no-detach --address=127.0.0.1 --port=$0 --config="$1" --dparam=uid=$(id -u))sh",
        std::to_string(port), LinuxPath(home.write(L"rsyncd.conf", settings))};
}
} // namespace

void PutRsyncOnPath(const std::wstring& folder)
{
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // Replaces PATH instead of extending it, so no other rsync.exe on the old path is found.
    SetEnvironmentVariableW(L"PATH", std::filesystem::path(program).replace_filename(folder).c_str());
}

RsyncDepot::RsyncDepot(const Folder& root) : daemon_(DaemonCommand(root, port_), port_)
{
    PutRsyncOnPath(L"bridge");
    SetEnvironmentVariableW(PortVariable, std::to_wstring(relay_.port()).c_str());
}
