#include "jobs/EngineTest.h"

#include "foundation/text/Text.h"

namespace
{
using JobDescription = EngineTest;

ProtoConfig EntryWith(const std::vector<std::pair<std::wstring, std::wstring>>& parameters)
{
    ProtoConfig entry;
    for (const auto& [key, value] : parameters)
        entry.AppendParameter(key, value);
    return entry;
}

TEST_F(JobDescription, PrefersItsOwnParametersAndExpandsTheEnvironment)
{
    SetEnvironmentVariableW(L"DOR_PLACE", L"there");
    ComJobDescription job(JobType::ConfigFile, JobKind::Single);
    job.setProtocolParameters(EntryWith({{L"Both", L"entry"},
                                         {L"Entry", L"%DOR_PLACE%\\x"},
                                         {L"Unknown", L"%DOR_NOSUCHVAR%\\x"},
                                         {L"Flag", L"true"}}));
    job.setParameter(L"Both", L"job");
    job.setParameter(L"Minus", -1);

    EXPECT_EQ(job.getParameter(L"Both"), L"job");
    EXPECT_EQ(job.getParameter(L"Entry"), L"there\\x");
    EXPECT_EQ(job.getParameter(L"Unknown"), L"%DOR_NOSUCHVAR%\\x");
    EXPECT_EQ(job.getParameter(L"Missing"), L"");
    EXPECT_EQ(job.getParameter(L"Minus"), L"-1");
    EXPECT_TRUE(job.isParameterTrue(L"Flag"));
    for (const wchar_t* text : {L"True", L"TRUE", L"1", L" true", L"true "})
    {
        job.setParameter(L"Flag", text);
        EXPECT_FALSE(job.isParameterTrue(L"Flag")) << text;
    }
}

TEST_F(JobDescription, TakesTheServerThatWasCurrentWhenItWasMade)
{
    configure([](TransportSettings& settings) { settings.currentServername.clear(); });
    EXPECT_EQ(ComJobDescription(JobType::ConfigFile, JobKind::Single).getCredentials(), ServerCredentials{});

    configure([](TransportSettings& settings) {
        settings.currentServername = L"first";
        settings.currentUsername = L"user";
    });
    ComJobDescription job(JobType::Package, JobKind::List);
    job.setParameter(JobKey::Servername, L"");
    job.setProtocolParameters(EntryWith({{JobKey::Username, L"from entry"}}));
    job.resolveCredentials();
    const ComJobDescription copy = job;
    configure([](TransportSettings& settings) { settings.currentServername = L"second"; });

    EXPECT_EQ(copy.getCredentials(), (ServerCredentials{L"", L"from entry", L""}));
}

TEST_F(JobDescription, FindsTheDepotFolderOfEachJobType)
{
    const ProtoConfig entry = EntryWith({{L"RemoteDirUserDDC", L"udc"},
                                         {L"RemoteDirMachineDDC", L"mdc"},
                                         {L"RemoteDirDDS", L"dds"},
                                         {L"RemoteDirUserValues", L"vals\\"},
                                         {L"RemoteDirMachineValues", L"mvals"},
                                         {L"RemoteDirLog", L"log"},
                                         {L"RemoteDirPackage", L"pkgs"},
                                         {L"RemoteDirAdditionalFiles", L"add"},
                                         {L"RemoteDirInvConfig", L"invc"},
                                         {L"RemoteDirInv", L"inv"},
                                         {L"TokenDir", L"tok"}});
    const struct
    {
        int32_t type;
        const wchar_t* configFile;
        const wchar_t* domain;
        const wchar_t* folder;
    } cases[] = {
        {1, L"0", L"corp", L""},
        {1, L"1", L"corp", L"udc"},
        {1, L"2", L"corp", L"mdc"},
        {1, L"3", L"corp", L"dds"},
        {1, L"4", L"corp", L"vals\\corp"},
        {1, L"4", L"", L"vals\\"},
        {1, L"5", L"corp", L"mvals\\corp"},
        {1, L"6", L"corp", L"dds"},
        {1, L"7", L"corp", L""},
        {1, L"x", L"corp", L""},
        {2, nullptr, L"", L"log"},
        {3, nullptr, L"", L"pkgs"},
        {4, nullptr, L"", L""},
        {5, nullptr, L"", L"pkgs"},
        {6, nullptr, L"", L"pkgs\\a\\b"},
        {7, nullptr, L"", L"pkgs"},
        {8, nullptr, L"", L"add"},
        {9, nullptr, L"", L"add"},
        {10, nullptr, L"", L""},
        {11, nullptr, L"", L"invc"},
        {12, nullptr, L"", L"inv"},
        {13, nullptr, L"", L"pkgs"},
        {14, nullptr, L"", L"tok"},
        {17, nullptr, L"", L"tok"},
        {18, nullptr, L"", L"add"},
        {0, nullptr, L"", L""},
        {19, nullptr, L"", L""},
    };
    for (const auto& each : cases)
    {
        ComJobDescription job(JobType{each.type}, JobKind::Single);
        job.setProtocolParameters(entry);
        job.setParameter(JobKey::Domainname, each.domain);
        job.setParameter(JobKey::SearchDir, L"a\\b");
        if (each.configFile)
            job.setParameter(JobKey::ConfigFile, each.configFile);
        EXPECT_EQ(job.getRemoteDir(), each.folder) << each.type << ' ' << OrEmpty(each.configFile);
    }

    EXPECT_EQ(trace.count(L"ERROR Job Description COM_TASK_SEND not yet implemented"), 1u);
    EXPECT_EQ(trace.count(L"ERROR Job Description Error: unknown Job Task type "), 3u);
    EXPECT_TRUE(trace.has(L"Error: unknown Job Task type 10"));

    ComJobDescription values(JobType::ConfigFile, JobKind::Single);
    values.setProtocolParameters(EntryWith({{L"RemoteDirUserValues", L""}}));
    values.setParameter(JobKey::ConfigFile, L"4");
    values.setParameter(JobKey::Domainname, L"corp");
    EXPECT_EQ(values.getRemoteDir(), L"corp");
}
} // namespace
