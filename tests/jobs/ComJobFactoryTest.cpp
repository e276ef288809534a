#include "jobs/EngineTest.h"

#include "support/ProtectedPassword.h"

namespace
{
using namespace ComJobFactory;

class JobFactory : public EngineTest
{
protected:
    JobFactory() { useCache(L"C:\\Cache"); }

    static void useCache(const std::wstring& folder)
    {
        configure([&](TransportSettings& settings) { settings.localDirPackage = folder; });
    }

    static std::wstring parameterOf(const JobPtr& job, const wchar_t* key)
    {
        return job ? job->description().getParameter(key) : L"refused";
    }

    const GUID id = NewGuid();
};

TEST_F(JobFactory, KeepsAPackageInAFolderOfItsOwnBelowTheCache)
{
    SetEnvironmentVariableW(L"UP", L"..");
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\Cache\\Pkg\\1.0\\", L"Pkg\\1.0"},
        {L"c:\\CACHE\\\\Pkg", L"Pkg"},
        {L"Pkg\\1.0", L"Pkg\\1.0"},
        {L"C:\\CacheX\\Pkg", L"refused"},
        {L"\\\\server\\share\\Pkg", L"refused"},
        {L"C:\\Cache\\..\\Windows", L"refused"},
        {L"%UP%\\Windows", L"refused"},
        {L"", L"refused"},
        {L".", L"refused"},
        {L"\\", L"refused"},
        {L"./", L"refused"},
        {L"c:\\cache", L"refused"},
        {nullptr, L"refused"},
    };
    for (const wchar_t* folder : {L"C:\\Cache", L"C:\\Cache\\"})
    {
        useCache(folder);
        for (const auto& [path, expected] : cases)
            EXPECT_EQ(parameterOf(packageJob(path), JobKey::PackagePath), expected) << folder << ' ' << path;
    }
    EXPECT_EQ(trace.count(L"ERROR Job Factory  could not create"), 20u);
}

TEST_F(JobFactory, TakesWhatARequestLeavesOpenFromTheCurrentServer)
{
    configure([](TransportSettings& settings) {
        settings.currentUsername = L"current";
        settings.currentPassword = ProtectedPassword;
    });
    const auto resolved = [](const wchar_t* server, const wchar_t* user, const wchar_t* password) {
        PackageJobRequest request = packageRequest(L"app");
        request.servername = server;
        request.username = user;
        request.password = password;
        return createPackageJob(request)->description().getCredentials();
    };

    EXPECT_EQ(resolved(L"", L"", L"ignored"), (ServerCredentials{L"depot", L"current", PlainPassword}));
    EXPECT_EQ(resolved(L"other", L"bob", nullptr), (ServerCredentials{L"other", L"bob", PlainPassword}));
    EXPECT_EQ(resolved(nullptr, L"bob", L"%TEMP%"), (ServerCredentials{L"depot", L"bob", L"%TEMP%"}));
    EXPECT_EQ(createCheckServerJob(id, L"", L"", L"", true)->description().getCredentials(),
              ServerCredentials{});
}

TEST_F(JobFactory, AReferenceToAVariableThatHoldsThePasswordOfTheJobOrOfItsEntryStays)
{
    SetEnvironmentVariableW(L"Own", L"job's secret");
    SetEnvironmentVariableW(L"Entry", PlainPassword);
    SetEnvironmentVariableW(L"Site", L"north");
    PackageJobRequest request = packageRequest(L"app");
    request.username = L"bob";
    request.password = L"job's secret";
    ComJobDescription job = createPackageJob(request)->description();
    ProtoConfig entry;
    entry.AppendParameter(JobKey::Password, ProtectedPassword);
    entry.AppendParameter(L"RemoteDirPackage", L"%Own%\\%Entry%\\%Site%");
    job.setProtocolParameters(entry);

    EXPECT_EQ(job.getParameter(L"RemoteDirPackage"), L"%Own%\\%Entry%\\north");
}

TEST_F(JobFactory, PlacesEachConfigurationFileHereAndOnTheDepot)
{
    ProtoConfig entry;
    for (const wchar_t* key : {L"UserDDC", L"MachineDDC", L"DDS", L"UserValues", L"MachineValues"})
        entry.AppendParameter(Concat(L"RemoteDir", key), key);

    using enum ConfigFileType;
    const struct
    {
        const wchar_t* local;
        const wchar_t* remote;
        ConfigFileType type;
        bool ddcMultipleFiles;
        bool deletes;
    } cases[] = {
        {L"U:\\all.ddc", L"UserDDC|all.ddc", UserDdc, false, true},
        {L"U:\\CORP\\pc.ddc", L"UserDDC\\CORP|pc.ddc", UserDdc, true, true},
        {L"M:\\ddc\\CORP\\pc.ddc", L"MachineDDC\\CORP|pc.ddc", ComputerDdc, true, true},
        {L"D:\\site.dds", L"DDS|site.dds", Dds, true, false},
        {L"U:\\v\\CORP\\pc.ini", L"UserValues\\CORP|pc.ini", UserVariables, false, true},
        {L"M:\\v\\CORP\\pc.ini", L"MachineValues\\CORP|pc.ini", ComputerVariables, false, true},
        {L"C:\\cfg\\transport.xml", L"DDS|pc.xml", Configuration, false, false},
    };
    for (const auto& each : cases)
    {
        configure([&](TransportSettings& settings) {
            settings = {.configFileDir = L"C:\\cfg",
                        .configFileName = L"transport.xml",
                        .localDirDDS = L"D:",
                        .localDirUserDDC = L"U:\\",
                        .localDirMachineDDC = L"M:\\ddc",
                        .localDirUserValues = L"U:\\v",
                        .localDirMachineValues = L"M:\\v",
                        .ddcMultipleFiles = each.ddcMultipleFiles,
                        .ddsFileName = L"site.dds",
                        .ddcFileName = L"all.ddc"};
        });
        ComJobDescription job = createConfigJob(id, each.type, L"pc", L"CORP")->description();
        job.setProtocolParameters(entry);
        // A reload while the job waits moves neither of its files.
        configure([&](TransportSettings& settings) { settings.ddcMultipleFiles = !each.ddcMultipleFiles; });

        EXPECT_EQ(job.getLocalFilePath(), each.local);
        EXPECT_EQ(job.getRemoteDir() + L'|' + job.getRemoteFileName(), each.remote);
        EXPECT_EQ(job.isParameterTrue(JobKey::DeleteIfNotExist), each.deletes) << each.local;
    }

    EXPECT_FALSE(createConfigJob(id, ConfigFileType{7}, L"pc", L""));
    EXPECT_TRUE(trace.has(L"ERROR Job Factory  Error: unknown Job Config type 7"));
}

TEST_F(JobFactory, RefusesEveryNameThatLeadsOutOfItsFolder)
{
    const wchar_t* name = L"a\\..\\..\\b";
    const JobPtr jobs[] = {
        createConfigJob(id, ConfigFileType::UserVariables, name, L"CORP"),
        createConfigJob(id, ConfigFileType::UserVariables, L"bob", name),
        createConfigJob(id, ConfigFileType::Configuration, name, L""),
        createGetAddFileJob(id, name),
        createGetAddFilesJob(id, name),
        createLogJob(id, nullptr, name),
        createInvFileJob(id, name),
        createFileCheckJob(id, L"C:\\temp", name, L"setup.inf"),
        createFilePermJob(id, L"a", name, L"bob", nullptr, 0),
        createOpenRemoteFileJob(id, name, 60, 0, 0, 0),
    };

    EXPECT_THAT(jobs, testing::Each(testing::IsNull()));
    EXPECT_EQ(trace.count(L"leads out of its folder"), std::size(jobs));
    EXPECT_FALSE(manager.fileHandles().isFileOpen(name));
}

TEST_F(JobFactory, RewritesAFileExistsListInPlace)
{
    useCache(cache.path());
    SetCurrentDirectoryW(cache.makeFolder(L"Deep").c_str());
    const struct
    {
        std::wstring path;
        const wchar_t* rewritten; ///< Null for an entry outside the cache.
    } cases[] = {
        {scratch.path(L"cache/Pkg/a.txt"), L"Pkg\\a.txt"},
        {cache.path(L"Pkg/../b.txt"), L"b.txt"},
        {cache.path(), nullptr},
        {scratch.path(L"CacheX/a.txt"), nullptr},
        {cache.path(L"../a.txt"), nullptr},
        {cache.path(L"a.txt:stream"), nullptr},
        {L"no-room.txt", nullptr},
    };
    for (const auto& each : cases)
    {
        std::wstring text = each.path;
        FileExistEntry entry{text.data(), 9};
        FileExistStruct list{1, &entry};

        EXPECT_TRUE(createFileArrayExistsJob(id, &list));
        EXPECT_EQ(entry.status, each.rewritten ? 0 : -1) << each.path;
        EXPECT_STREQ(entry.path, each.rewritten ? each.rewritten : each.path.c_str());
    }

    const std::wstring longName(250, L'n');
    EXPECT_EQ(parameterOf(createFileExistsJob(id, cache.path(longName).c_str()), JobKey::RemoteFileName),
              longName);
    EXPECT_FALSE(createFileExistsJob(id, L"C:\\Other\\a.txt"));
    EXPECT_TRUE(
        trace.has(L" Job File Exist will not be executed for C:\\Other\\a.txt. Must be " + cache.path()));
}

TEST_F(JobFactory, CutsCheckFilesDownToTheirPackage)
{
    const JobPtr single =
        createFilePermJob(id, L"Pkg\\1.0", L"D:\\Cache\\Pkg\\1.0\\setup.inf", L"bob", nullptr, -1);
    EXPECT_EQ(parameterOf(single, JobKey::RemoteFileName), L"Pkg\\1.0\\setup.inf");
    EXPECT_EQ(parameterOf(single, JobKey::PermSessionID), L"4294967295");

    wchar_t inside[] = L"D:\\Cache\\Pkg\\a";
    wchar_t outside[] = L"D:\\Cache\\pkg\\b";
    FilePermEntry entries[] = {{L"Pkg", inside, 9}, {L"Pkg", outside, 9}, {nullptr, nullptr, 9}};
    GetFilesPermStruct list{.count = 3, .entries = entries};
    EXPECT_FALSE(createCheckPermArrayJob(id, &list));
    EXPECT_STREQ(inside, L"Pkg\\a");
    EXPECT_EQ(entries[1].result, 0);
    EXPECT_TRUE(
        trace.has(L"CheckFile must be a part of the package. CheckFile D:\\Cache\\pkg\\b. Package Pkg"));

    list = {.count = 1, .entries = entries + 2};
    EXPECT_FALSE(createCheckPermArrayJob(id, &list));
}
} // namespace
