#include "support/AgentTest.h"

#include <rpc.h>

#include <set>

namespace
{
using testing::ElementsAre;
using Exports = AgentTest;

constexpr auto NotInitialized = L"ERROR  Transport library has not been initialized yet";

std::vector<std::string> ExportedNames(HMODULE module)
{
    const char* base = reinterpret_cast<const char*>(module);
    const auto* headers =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + PIMAGE_DOS_HEADER(module)->e_lfanew);
    const auto* directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(
        base + headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress);

    std::vector<std::string> names;
    for (DWORD index = 0; index < directory->NumberOfNames; ++index)
        names.push_back(base + reinterpret_cast<const DWORD*>(base + directory->AddressOfNames)[index]);
    return names;
}

template <class Result, class... Arguments>
bool FailsWithZeros(Result (*function)(Arguments...))
{
    if constexpr (std::is_void_v<Result>)
        return function(Arguments{}...), true;
    else
        return !function(Arguments{}...);
}

/// Calls an export with null pointers and zeros, and answers whether it gave its failure result.
#define WITH_ZEROS(name)                                                                                     \
    std::pair<std::wstring, std::function<bool()>>(L"" #name, [this] { return FailsWithZeros(dll.name); })
/// Every export, each called with zeros.
#define WITH_ZEROS_ENTRY(name) WITH_ZEROS(name),
#define EVERY_EXPORT_WITH_ZEROS                                                                              \
    {                                                                                                        \
        FOR_EACH_EXPORT(WITH_ZEROS_ENTRY)                                                                    \
    }

TEST_F(Exports, AreThePlainFunctionsAndThePublicClassesAndNothingElse)
{
#define NAME_OF(name) #name,
    const std::set<std::string> functions{FOR_EACH_EXPORT(NAME_OF)};
    const std::string publicNames[] = {
        "11ProtoConfig",      "17DHCPOptionsConfig",      "13GetMACAddress", "13GetNICAddress",
        "16ConnectionTester", "22AssignedDorvaneServers", "13DorvaneServer", "5CDhcp"};

    std::set<std::string> plain;
    std::set<std::string> owners;
    for (const std::string& name : ExportedNames(dll.module()))
    {
        if (!name.starts_with("_Z"))
        {
            plain.insert(name);
            continue;
        }
        const std::string owned = name.substr(name.find_first_of("123456789"));
        const auto* owner =
            std::ranges::find_if(publicNames, [&](auto& each) { return owned.starts_with(each); });
        owners.insert(owner == std::end(publicNames) ? name : *owner);
    }
    EXPECT_EQ(plain, functions);
    EXPECT_EQ(plain.size(), 66u);
    EXPECT_THAT(owners, testing::UnorderedElementsAreArray(publicNames));
}

TEST_F(Exports, RefuseToWorkBeforeInitialisation)
{
    // A call that fails still installs the trace callback.
    ASSERT_EQ(dll.InitDorComDll(nullptr, nullptr, TraceRecorder::record), 0);

    const std::map<std::wstring, std::wstring> tracedAs{{L"GetReadOnFile_syn", L"GetReadOnFile"},
                                                        {L"GetReadOnFile02_syn", L"GetReadOnFile02"},
                                                        {L"OpenRemoteFile_syn", L"JobOpenRemoteFile_syn"},
                                                        {L"ReadRemoteFile_syn", L"JobReadRemoteFile_syn"},
                                                        {L"WriteRemoteFile_syn", L"JobWriteRemoteFile_syn"},
                                                        {L"CloseRemoteFile_syn", L"JobCloseRemoteFile_syn"}};
    const std::set<std::wstring> checkFirst{
        L"DeinitDorComDll",    L"SuspendJob",          L"ResumeJob",      L"CancelJob",
        L"GetJobStatus",       L"SetJobPriority",      L"GetJobPriority", L"GetPackage",
        L"ListenPort",         L"ListenPipe",          L"SendUDPMessage", L"OpenSmbConnection",
        L"SendUdpTextMessage", L"SendUdpPackageAnswer"};
    const std::set<std::wstring> workAnyTime{L"InitDorComDll",        L"Init_syn",
                                             L"TriggerPolling",       L"IsJobExist",
                                             L"IsTransportActive",    L"ProtoAsString",
                                             L"ProtoFromString",      L"KeepSMBConnectionsOpen",
                                             L"RegisterNotification", L"UnregisterNotification",
                                             L"ReadAll_syn",          L"SendInvFiles_syn"};

    for (const auto& [name, fails] : EVERY_EXPORT_WITH_ZEROS)
    {
        if (workAnyTime.contains(name))
            continue;

        trace.clear();
        EXPECT_TRUE(fails()) << name;
        const std::wstring entry =
            L"INFO  " + (tracedAs.contains(name) ? tracedAs.at(name) : name) + L" calling";
        if (checkFirst.contains(name))
            EXPECT_THAT(trace.lines(), ElementsAre(NotInitialized)) << name;
        else
            EXPECT_THAT(trace.lines(), ElementsAre(entry, NotInitialized));
    }
}

TEST_F(Exports, RefuseANullPointerWithAnErrorLine)
{
    start();
    // For these, NULL and zeros are values like any other, they fail without a trace of their own, or they
    // are called below with a result of their own.
    const std::set<std::wstring> acceptZeros{L"InitDorComDll",
                                             L"Init_syn",
                                             L"DeinitDorComDll",
                                             L"SetConfigMode",
                                             L"TriggerPolling",
                                             L"IsTransportActive",
                                             L"KeepSMBConnectionsOpen",
                                             L"RegisterNotification",
                                             L"UnregisterNotification",
                                             L"EnableCheckCacheExpiration",
                                             L"ListenPort",
                                             L"ListenPipe",
                                             L"SendUdpTextMessage",
                                             L"SendUdpPackageAnswer",
                                             L"ProtoAsString",
                                             L"ReadAll_syn",
                                             L"SendInvFiles_syn",
                                             L"UnmapDrive",
                                             L"GetAdditionalFiles_syn",
                                             L"SendUDPMessage",
                                             L"ReloadConfigData",
                                             L"ReadRemoteFile_syn",
                                             L"PutLog_syn",
                                             L"SendInvFile_syn",
                                             L"ProtoFromString"};

    const GUID id = NewGuid();
    PackageJobRequest empty{};
    FileExistStruct noEntries{3, nullptr};
    std::vector<std::pair<std::wstring, std::function<bool()>>> calls{
        {L"no status record", [&] { return !dll.GetJobStatus(&id, nullptr); }},
        {L"no priority", [&] { return !dll.GetJobPriority(&id, nullptr); }},
        {L"no message", [&] { return !dll.PushMessage(&id, nullptr); }},
        {L"no package texts", [&] { return !dll.GetPackage(&empty); }},
        {L"no package path", [&] { return !dll.PackageCached_syn(&empty, L"setup.inf", 1); }},
        {L"no entries", [&] { return !dll.FileArrayExists_syn(&noEntries); }},
        {L"no buffer for the text", [&] { return !dll.ReadRemoteFile_syn(1, nullptr, 10); }},
        {L"no log", [&] { return dll.PutLog_syn(nullptr) == DOR_ERROR_NO_JOB; }},
        {L"no inventory file", [&] { return dll.SendInvFile_syn(nullptr) == DOR_ERROR_NO_JOB; }},
        {L"no protocol", [&] { return dll.ProtoFromString(nullptr) == 9; }},
    };
    for (auto& call : EVERY_EXPORT_WITH_ZEROS)
    {
        if (!acceptZeros.contains(call.first))
            calls.push_back(call);
    }

    for (const auto& [name, fails] : calls)
    {
        trace.clear();
        EXPECT_TRUE(fails()) << name;
        // Every drive letter that could not be connected has its line.
        if (name == L"OpenSmbConnection")
            EXPECT_GT(trace.count(L"ERROR "), 0u) << name;
        else
            EXPECT_EQ(trace.count(L"ERROR "), 1u) << name;
    }
    EXPECT_THAT(notifications.all(), testing::IsEmpty());
}

TEST_F(Exports, RefuseNoPathNoRoomAndNoDataWithNoLineOfTheirOwn)
{
    start();
    wchar_t text[] = L"#";
    trace.clear();

    EXPECT_EQ(dll.ReloadConfigData(nullptr), 0);
    EXPECT_EQ(dll.ReadRemoteFile_syn(1, text, 0), 0);
    EXPECT_EQ(dll.SendUDPMessage(nullptr, 1), -1);

    EXPECT_EQ(text[0], L'#');
    EXPECT_THAT(trace.lines(),
                ElementsAre(L"INFO  ReloadConfigData calling", L"INFO  JobReadRemoteFile_syn calling",
                            L"INFO  SendUDPMessage calling"));
    EXPECT_THAT(notifications.all(), testing::IsEmpty());
}

TEST_F(Exports, AskTheDepotOnlyWithAnIdThatTheSystemVouchesForButTheReadRight)
{
    start();
    const auto localOnly = REPLACE_IMPORT(UuidCreate, [](auto real, GUID* id) {
        real(id);
        return RPC_S_UUID_LOCAL_ONLY;
    });

    EXPECT_EQ(dll.FileExists_syn(local.path(L"packages/app/setup.inf").c_str()), 0);
    EXPECT_THAT(notifications.all(), testing::IsEmpty());
    dll.GetReadOnFile02_syn(L"app", L"app\\setup.inf", L"bob", L"CORP", 1);
    EXPECT_EQ(notifications.all().size(), 2u);
}

TEST_F(Exports, LetNoExceptionReachTheHost)
{
    start();
    const auto noHandles = FAIL_IMPORT(CreateEventW, HANDLE{}, ERROR_NO_SYSTEM_RESOURCES);

    const GUID id = NewGuid();
    EXPECT_EQ(dll.GetDDS(&id), 0);
    EXPECT_EQ(getDds(), 0);
    EXPECT_EQ(trace.count(L"ERROR  Unexpected exception"), 2u);

    // Nor does the lack of handles keep the library from shutting down.
    EXPECT_EQ(dll.DeinitDorComDll(), 1);
    EXPECT_TRUE(trace.has(L"Manager beenden"));
}

TEST_F(Exports, NameTheProtocols)
{
    EXPECT_STREQ(dll.ProtoAsString(7), L"RSYNC");
    EXPECT_STREQ(dll.ProtoAsString(10), L"");
    EXPECT_STREQ(dll.ProtoAsString(-1), L"");
    EXPECT_EQ(dll.ProtoFromString(L"WSHTTP"), 4);
    EXPECT_EQ(dll.ProtoFromString(L"wshttp"), 9);
}
} // namespace
