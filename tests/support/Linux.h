#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The way out of Wine: real servers and tools run as Linux programs beside the test.

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

/// The Linux path of a Windows path.
std::string LinuxPath(const std::wstring& path);

/// Runs a program to its end and answers its exit code.
int RunLinux(const std::vector<std::string>& command);

/// A loopback port on which nothing listens. No other test gets it for as long as this one runs.
uint16_t FreePort();

/// A server that stays in the foreground. It is ended with this object, or with the test should that crash.
class LinuxServer
{
public:
    /// Returns once the server accepts connections on the loopback port, and throws when it does not.
    LinuxServer(const std::vector<std::string>& command, uint16_t port);
    LinuxServer(const LinuxServer&) = delete;
    LinuxServer& operator=(const LinuxServer&) = delete;
    ~LinuxServer() { stop(); }

    /// Kills the server and its children, and returns once its port is closed.
    void stop();
    /// What the server has printed.
    std::string output() const;

private:
    std::wstring name_;
    uint16_t port_;
};
