#include "foundation/system/SystemEnvironment.h"

#include "foundation/system/ComNotifier.h"
#include "foundation/text/Concat.h"
#include "foundation/text/Text.h"
#include "support/UnitTest.h"

namespace
{
using Broadcast = SystemEnvironment::Broadcast;
using testing::ElementsAre;
using testing::IsEmpty;

class MachineVariables : public UnitTest
{
protected:
    MachineVariables()
    {
        told.clear();
        ComNotifier::getInstance().setCallback([](int32_t type) { told.push_back(Concat(L"host ", type)); });
    }

    std::optional<std::wstring> stored(const std::wstring& name) const
    {
        return registry.getString(MachineEnvironmentKey, name);
    }

    static inline std::vector<std::wstring> told;
    const std::wstring key = Concat(L"HKEY_LOCAL_MACHINE\\", MachineEnvironmentKey);
    ImportReplacement windows = REPLACE_IMPORT(
        SendMessageTimeoutW, [](auto, HWND window, UINT message, WPARAM, LPARAM area, auto...) {
            EXPECT_TRUE(window == HWND_BROADCAST && message == WM_SETTINGCHANGE);
            told.emplace_back(reinterpret_cast<const wchar_t*>(area));
            return 1;
        });
};

TEST_F(MachineVariables, OnlyAChangeIsAnnounced)
{
    registry.setString(MachineEnvironmentKey, L"Depot", L"one");
    EXPECT_TRUE(SystemEnvironment::SetVariable(L"Depot", L"one", Broadcast::Yes));
    EXPECT_EQ(GetProcessVariable(L"Depot"), L"one");
    EXPECT_THAT(told, IsEmpty());

    EXPECT_TRUE(SystemEnvironment::SetVariable(L"Depot", L"ONE", Broadcast::Yes));
    EXPECT_EQ(stored(L"Depot"), L"ONE");
    EXPECT_THAT(trace.lines(), ElementsAre(L"INFO SystemEnvironment NotifySettingChange called",
                                           L"INFO Com Notifier Notify called for type 1"));

    EXPECT_TRUE(SystemEnvironment::SetVariable(L"Empty", L"", Broadcast::No));
    EXPECT_EQ(SystemEnvironment::GetSystemVariable(L"Empty"), L"");

    ComNotifier::getInstance().setCallback(nullptr);
    EXPECT_TRUE(SystemEnvironment::SetVariable(L"Depot", L"two", Broadcast::No));
    EXPECT_THAT(told, ElementsAre(L"Environment", L"host 1", L"host 1"));
}

TEST_F(MachineVariables, RemovalCountsOnlyForAMachineVariable)
{
    SetEnvironmentVariableW(L"Depot", L"one");
    EXPECT_FALSE(SystemEnvironment::UnsetVariable(L"Depot"));
    EXPECT_EQ(GetProcessVariable(L"Depot"), std::nullopt);
    EXPECT_THAT(trace.lines(), IsEmpty());

    registry.setString(MachineEnvironmentKey, L"Depot", L"one");
    EXPECT_TRUE(SystemEnvironment::UnsetVariable(L"Depot"));
    EXPECT_EQ(stored(L"Depot"), std::nullopt);
    EXPECT_THAT(told, ElementsAre(L"host 1"));
    EXPECT_TRUE(trace.has(L"INFO SystemEnvironment  SystemEnvironment::UnsetSystemVariable: Depot"));
}

TEST_F(MachineVariables, AnEmptyNameNeverTouchesTheDefaultValue)
{
    registry.setString(MachineEnvironmentKey, L"", L"default");
    EXPECT_FALSE(SystemEnvironment::SetVariable(L"", L"x", Broadcast::Yes));
    EXPECT_FALSE(SystemEnvironment::UnsetVariable(L""));

    EXPECT_EQ(stored(L""), L"default");
    EXPECT_TRUE(trace.hasInOrder({L"The default value of " + key + L" can not be set to \"x\".",
                                  L"The default value of " + key + L" can not be unset."}));
}

TEST_F(MachineVariables, AFailureIsTracedAndAnnouncedToNobody)
{
    registry.setString(MachineEnvironmentKey, L"Depot", L"one");
    const auto noWrite = FAIL_IMPORT(RegSetValueExW, ERROR_ACCESS_DENIED, 0);
    const auto noDelete = FAIL_IMPORT(RegDeleteValueW, ERROR_ACCESS_DENIED, 0);
    EXPECT_FALSE(SystemEnvironment::SetVariable(L"Depot", L"two", Broadcast::Yes));
    EXPECT_EQ(GetProcessVariable(L"Depot"), L"two");
    EXPECT_FALSE(SystemEnvironment::UnsetVariable(L"Depot"));

    registry.removeKey(MachineEnvironmentKey);
    EXPECT_EQ(SystemEnvironment::GetSystemVariable(L"Depot"), std::nullopt);

    const std::wstring denied = key + L"\\Depot. " + GetErrorText(ERROR_ACCESS_DENIED);
    EXPECT_TRUE(trace.hasInOrder(
        {L"Could not set registry value " + denied, L"Could not delete registry value " + denied,
         L"Could not open registry key " + key + L". " + GetErrorText(ERROR_FILE_NOT_FOUND)}));
    EXPECT_THAT(told, IsEmpty());
}
} // namespace
