#include "support/AgentTest.h"
#include "support/FakeClock.h"

#include <rpc.h>

namespace
{
class Requests : public AgentTest
{
protected:
    Requests()
    {
        config.common[L"DDCMultipleFiles"] = L"true";
        start();
    }

    static std::wstring thisComputer()
    {
        wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
        DWORD size = std::size(name);
        GetComputerNameW(name, &size);
        return name;
    }

    wchar_t path[MAX_PATH] = L"untouched";
};

TEST_F(Requests, AnAsynchronousOneFetchesTheFileThatItNames)
{
    const std::pair<std::wstring, std::function<JobStatusInfo()>> cases[] = {
        {L"dds/site.dds", [&] { return runJob(dll.GetDDS); }},
        {L"userddc/CORP/bob.ddc", [&] { return runJob(dll.GetDDCUser, L"bob", L"CORP"); }},
        {L"machineddc/CORP/pc7.ddc", [&] { return runJob(dll.GetDDCComputer, L"pc7", L"CORP"); }},
        {L"uservalues/CORP/bob.ini", [&] { return runJob(dll.GetVarUser, L"bob", L"CORP"); }},
        {L"machinevalues/CORP/" + thisComputer() + L".ini",
         [&] { return runJob(dll.GetVarComputer, nullptr, L"CORP"); }},
        {L"additional/one.txt", [&] { return runJob(dll.GetAdditionalFile, L"one.txt"); }},
        {L"additional/sub/two.txt", [&] { return runJob(dll.GetAdditionalFiles, nullptr); }},
        {L"invconfig/scan.xml", [&] { return runJob(dll.GetInvConfig); }},
    };
    for (const auto& [file, request] : cases)
    {
        depot.write(file, "content");
        EXPECT_EQ(request().state, DOR_JOB_SUCCEEDED) << file;
        EXPECT_EQ(local.read(file), "content") << file;
    }
}

TEST_F(Requests, ASynchronousOneAnswersThePathAndTracesItsOutcome)
{
    const std::wstring computer = thisComputer();
    const struct
    {
        std::wstring file;
        std::function<int32_t()> request;
        std::wstring failure;
        std::wstring success;
    } cases[] = {
        {L"dds/site.dds", [&] { return dll.GetDDS_syn(path, MAX_PATH); }, L"DDS_syn failed",
         L"DDS_syn successful. Path "},
        {L"userddc/CORP/bob.ddc", [&] { return dll.GetDDC_syn(L"bob", L"CORP", path, MAX_PATH); },
         L"DDC_syn f\u00fcr Benutzer bob mit Fehler beendet.", L"DDC_syn for user bob successful. Path "},
        {L"machineddc/CORP/" + computer + L".ddc",
         [&] { return dll.GetDDC_syn(nullptr, L"CORP", path, MAX_PATH); }, L"DDC_syn for Computer failed",
         L"DDC_syn for Computer successful. Path "},
        {L"uservalues/CORP/bob.ini", [&] { return dll.GetVar_syn(L"bob", L"CORP", path, MAX_PATH); },
         L"Var_syn for user bob failed.", L"Var_syn for user bob successful. Path "},
        {L"machinevalues/CORP/" + computer + L".ini",
         [&] { return dll.GetVar_syn(nullptr, L"CORP", path, MAX_PATH); }, L"Var_syn for Computer failed",
         L"Var_syn for Computer successful. Pfad "},
        {L"additional/one.txt", [&] { return dll.GetAdditionalFile_syn(L"one.txt", path, MAX_PATH); },
         L"GetAdditionalFile_syn mit Fehler beendet", L"GetAdditionalFile_syn erfolgreich beendet. Pfad "},
    };
    for (const auto& each : cases)
    {
        EXPECT_EQ(each.request(), 0) << each.file;
        EXPECT_STREQ(path, L"");

        depot.write(each.file, "content");
        EXPECT_EQ(each.request(), 1) << each.file;
        EXPECT_EQ(path, local.path(each.file));
        EXPECT_TRUE(trace.hasInOrder({L"ERROR  Job " + each.failure, L"INFO  Job " + each.success + path}));
    }
}

TEST_F(Requests, ASynchronousOneAnswersWhyItFailed)
{
    const std::wstring copy = local.write(L"dds/site.dds", "old");
    network.refuse(L"127.0.0.1", ERROR_ACCESS_DENIED);
    EXPECT_EQ(dll.GetDDS_syn(path, MAX_PATH), DOR_ERROR_ACCESS_DENIED);
    EXPECT_EQ(path, copy);

    EXPECT_EQ(dll.GetDDC_syn(L"", nullptr, path, MAX_PATH), DOR_ERROR_NO_JOB);
    EXPECT_STREQ(path, L"");
    EXPECT_EQ(dll.GetVar_syn(nullptr, L"", path, MAX_PATH), DOR_ERROR_NO_JOB);
    EXPECT_EQ(dll.GetAdditionalFile_syn(L"..\\up", path, MAX_PATH), DOR_ERROR_NO_JOB);
    EXPECT_EQ(dll.PutLog_syn(L""), DOR_ERROR_NO_JOB);
    EXPECT_TRUE(
        trace.hasInOrder({L"ERROR  GetDDCUser: no UserName provided",
                          L"GetVarComputer: no DomainName provided", L"PutLog: no FileName provided"}));

    const auto noIds = REPLACE_IMPORT(UuidCreateSequential, [](auto...) { return RPC_S_UUID_NO_ADDRESS; });
    EXPECT_EQ(getDds(), 0);
    EXPECT_TRUE(trace.has(L"ERROR  Could not create GUID for a job"));
}

TEST_F(Requests, AQuestionThatARestingProtocolCouldNotAskSaysSo)
{
    FakeClock clock;
    depot.write(L"packages/app/setup.inf", "x");
    depot.write(L"dds/site.dds", "dds");
    local.write(L"logs/agent.log", "log");
    // All tests share the token folder, so the file is named after this test's scratch folder.
    const Folder tokens{L"C:\\scratch\\Ostrale$\\Tokens"};
    tokens.makeFolder();
    const std::wstring token = Scratch().sharePath() + L".txt";
    const std::wstring present = local.path(L"packages/app/setup.inf");
    std::wstring listed;
    FileExistEntry entry{};
    FileExistStruct list{1, &entry};
    const auto answers = [&] {
        // The library leaves the path that it asked for in the entry.
        listed = present;
        entry = {listed.data(), 9};
        int32_t handle = 0;
        std::vector<int32_t> results{
            dll.FileExists_syn(present.c_str()),
            dll.FileExists_syn1(present.c_str(), 0, 0),
            dll.FileArrayExists_syn(&list),
            getDds(),
            dll.PutLog_syn(L"agent.log"),
            dll.OpenRemoteFile_syn(token.c_str(), 600, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, 0,
                                   &handle),
        };
        if (results.back() == 1)
            dll.CloseRemoteFile_syn(static_cast<uint32_t>(handle));
        return results;
    };
    const std::vector<int32_t> unreachable(6, DOR_ERROR_UNREACHABLE);

    network.refuse(L"127.0.0.1", ERROR_BAD_NETPATH);
    EXPECT_EQ(answers(), unreachable);
    EXPECT_EQ(getPackage(L"app").state, DOR_JOB_FAILED);
    ASSERT_TRUE(trace.has(L"Protocol SMB will be disabled for a 1 minute(s)"));
    EXPECT_EQ(answers(), unreachable);

    network.refuse(L"127.0.0.1", 0);
    clock.advance(59);
    EXPECT_EQ(answers(), unreachable);
    clock.advance(1);
    EXPECT_EQ(answers(), std::vector<int32_t>(6, 1));
    EXPECT_EQ(entry.status, 1);
    EXPECT_EQ(dll.FileExists_syn(local.path(L"packages/app/other.inf").c_str()), 0);
    tokens.remove(token);
}

/// The library has found no server as it started, because the depot did not answer.
class BeforeAServerIsChosen : public AgentTest
{
protected:
    BeforeAServerIsChosen()
    {
        network.refuse(L"127.0.0.1", ERROR_BAD_NETPATH);
        start();
        network.refuse(L"127.0.0.1", 0);
    }
};

TEST_F(BeforeAServerIsChosen, AJobConnectsNowhereAndLetsNoProtocolRest)
{
    FakeClock clock;
    depot.write(L"packages/app/setup.inf", "x");
    const std::wstring present = local.path(L"packages/app/setup.inf");

    const JobStatusInfo package = getPackage(L"app");
    EXPECT_EQ(std::tuple(package.state, package.errorCode),
              std::tuple(DOR_JOB_FAILED, DOR_ERROR_UNREACHABLE));
    EXPECT_EQ(dll.FileExists_syn(present.c_str()), DOR_ERROR_UNREACHABLE);
    EXPECT_EQ(trace.count(L"ERROR Job Invoker No depot server to connect to over SMB"), 2u);
    EXPECT_FALSE(trace.has(L"will be disabled"));
    EXPECT_FALSE(trace.has(L"\\\\\\"));

    EXPECT_EQ(dll.TriggerPolling(L"test"), 1);
    EXPECT_EQ(dll.FileExists_syn(present.c_str()), 1);
}

TEST_F(Requests, APathThatDoesNotFitIsNotCutShort)
{
    depot.write(L"dds/site.dds", "dds");
    const auto length = static_cast<uint32_t>(local.path(L"dds/site.dds").size());
    std::wstring buffer(length + 2, L'#');

    EXPECT_EQ(dll.GetDDS_syn(buffer.data(), length), 0);
    EXPECT_EQ(buffer, L'\0' + std::wstring(length + 1, L'#'));
    EXPECT_EQ(dll.GetDDS_syn(buffer.data(), length + 1), 1);
    EXPECT_EQ(buffer, local.path(L"dds/site.dds") + L'\0' + L'#');
}

TEST_F(Requests, UploadLogsFromAnyFolderInventoryAndMessages)
{
    local.write({{L"elsewhere/setup.log", "log"}, {L"inventory/pc.xml", "<pc/>"}});
    runJob(dll.PutLog, local.path(L"elsewhere").c_str(), L"ignored", L"setup.log");
    runJob(dll.SendInvFile, L"pc.xml");
    const GUID id{0xabcdef01, 0x2345, 0x6789, {1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_EQ(dll.PushMessage(&id, L"hello"), 1);
    finish(id);

    EXPECT_EQ((depot / L"logs").tree(),
              (Tree{{L"setup.log", "log"}, {L"abcdef01-2345-6789-0102-030405060708.msg", "hello"}}));
    EXPECT_EQ(depot.read(L"inventory/pc.xml"), "<pc/>");
}

TEST_F(Requests, SendInvFilesDeletesOnlyWhatHasArrived)
{
    dll.SendInvFiles_syn();
    EXPECT_TRUE(
        trace.has(L"WARNING  SendInvFiles_syn: no files found to upload. Path " + local.path(L"inventory")));

    (local / L"inventory").write({{L"a.xml", "a"}, {L"b.xml", "b"}, {L"c.xml", "c"}, {L"sub/d.xml", "d"}});
    depot.write(L"inventory/b.xml", "in use");
    const UniqueHandle inUse = depot.lock(L"inventory/b.xml");
    dll.SendInvFiles_syn();

    EXPECT_EQ((local / L"inventory").tree(), (Tree{{L"b.xml", "b"}, {L"sub/d.xml", "d"}}));
    EXPECT_EQ((depot / L"inventory").tree(), (Tree{{L"a.xml", "a"}, {L"b.xml", "in use"}, {L"c.xml", "c"}}));
    EXPECT_EQ(trace.count(L"ERROR  Job SendInvFile_syn mit Fehler beendet"), 1u);
}
} // namespace
