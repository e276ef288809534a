#pragma once

#include <optional>
#include <string>

/// The machine's environment variables, as the registry holds them. Failures are traced.
class SystemEnvironment
{
public:
    enum class Broadcast
    {
        No,
        Yes,
    };

    SystemEnvironment() = delete;

    /// Sets the variable for this process and for the machine. The host, and on request every window, hears
    /// of it only when the machine's value changes. True when the machine has the value now.
    static bool SetVariable(const std::wstring& name, const std::wstring& value, Broadcast broadcast);

    /// Removes the variable from this process and from the machine. True, after the host was told, when the
    /// machine had it. The caller broadcasts, once for a whole batch.
    static bool UnsetVariable(const std::wstring& name);

    // These three touch the registry alone and tell nobody.
    static std::optional<std::wstring> GetSystemVariable(const std::wstring& name);
    static bool SetSystemVariable(const std::wstring& name, const std::wstring& value);
    static bool UnsetSystemVariable(const std::wstring& name);

    /// Tells all top-level windows that the environment has changed, and waits for their answers.
    static void NotifySettingChange();
};
