#include "jobs/cache/Localizer.h"

#include "foundation/config/TransportConfig.h"
#include "foundation/files/Path.h"
#include "support/UnitTest.h"

#include <aclapi.h>
#include <sddl.h>

namespace
{
using Rights = std::map<std::wstring, DWORD>;

Rights ReadRights(ACL* list)
{
    Rights rights;
    for (DWORD index = 0; index < list->AceCount; ++index)
    {
        ACCESS_ALLOWED_ACE* entry = nullptr;
        GetAce(list, index, reinterpret_cast<void**>(&entry));
        EXPECT_EQ(entry->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(entry->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);

        UniqueLocal<wchar_t*> sid;
        ConvertSidToStringSidW(&entry->SidStart, sid.put());
        rights[sid.get()] = entry->Mask;
    }
    return rights;
}

class LocalFolders : public UnitTest
{
protected:
    LocalFolders()
    {
        TransportConfig::Instance().Update([this](TransportSettings& settings) {
            settings.localCache = scratch.path(L"cache");
            settings.localDirUserValues = scratch.path(L"values\\user");
            settings.localDirMachineValues = scratch.path(L"values\\machine");
            settings.localDirUserDDC = scratch.path(L"userDdc");
            settings.localDirMachineDDC = scratch.path(L"machineDdc");
            settings.localDirDDS = scratch.path(L"dds");
            settings.localDirLog = scratch.path(L"log");
            settings.localDirInv = scratch.path(L"inv");
            settings.localDirAdditionalFiles = scratch.path(L"additional");
            settings.localDirPackage = scratch.path(L"packages");
            settings.localDirInvConfig = scratch.path(L"invConfig");
        });
    }

    bool init()
    {
        given.clear();
        return Localizer::Instance().Init();
    }

    bool isHidden(const std::wstring& name) const
    {
        return scratch.exists(name) &&
               (GetFileAttributesW(scratch.path(name).c_str()) & FILE_ATTRIBUTE_HIDDEN);
    }

    void setSwitch(DWORD value)
    {
        registry.setNumber(L"SOFTWARE\\halvoran\\Agent", L"SetNTFSCacheRights", value);
    }

    /// Wine folds an access list into Unix modes, so the lists are taken on their way to the system.
    std::map<std::wstring, Rights> given;
    ImportReplacement setRights = REPLACE_IMPORT(
        SetNamedSecurityInfoW, [this](auto, wchar_t* path, SE_OBJECT_TYPE type, SECURITY_INFORMATION parts,
                                      PSID, PSID, ACL* list, ACL*) {
            EXPECT_EQ(type, SE_FILE_OBJECT);
            EXPECT_EQ(parts, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION);
            given[CutFolderPrefix(path, scratch.path()).value_or(path)] = ReadRights(list);
            return ERROR_SUCCESS;
        });
};

TEST_F(LocalFolders, AreCreatedHiddenWithTheRightsOfTheirUse)
{
    const Rights base = {{L"S-1-5-18", 0x10000000}, {L"S-1-5-32-544", 0x10000000}};
    const auto everyone = [&](DWORD mask) {
        Rights rights = base;
        rights[L"S-1-1-0"] = mask;
        return rights;
    };
    const std::map<std::wstring, Rights> expected = {
        {L"cache", everyone(0x120089)},
        {L"values\\user", everyone(0x120089)},
        {L"values\\machine", everyone(0x120089)},
        {L"userDdc", base},
        {L"machineDdc", base},
        {L"dds", base},
        {L"log", everyone(0x12019F)},
        {L"inv", everyone(0x12019F)},
        {L"additional", everyone(0x1200A9)},
        {L"packages", everyone(0x1200A9)},
    };

    ASSERT_TRUE(init());

    EXPECT_EQ(given, expected);
    for (const auto& [name, rights] : expected)
        EXPECT_TRUE(isHidden(name)) << name;
    EXPECT_TRUE(isHidden(L"invConfig"));
    EXPECT_TRUE(Scratch().exists(L"temp/DorvaneTransport"));
    EXPECT_TRUE(trace.hasInOrder({
        L"INFO Localizer Rights for " + scratch.path(L"cache") +
            L" is set for user(s) S-1-1-0,S-1-5-18,S-1-5-32-544. ",
        L"INFO Localizer Rights for " + scratch.path(L"dds") + L" is set for user(s) S-1-5-18,S-1-5-32-544. ",
    }));
}

TEST_F(LocalFolders, ThatExistKeepTheirRightsOnlyWhileTheSwitchIsOff)
{
    TransportConfig::Instance().Update([](TransportSettings& settings) { settings.localDirInv += L'\\'; });
    ASSERT_TRUE(init());
    ASSERT_TRUE(init());
    EXPECT_EQ(given.size(), 10u);

    setSwitch(0);
    scratch.remove(L"log");
    SetFileAttributesW(scratch.path(L"dds").c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(init());
    EXPECT_THAT(given, testing::ElementsAre(testing::Key(L"log")));
    EXPECT_TRUE(isHidden(L"dds"));
    EXPECT_TRUE(trace.has(L"INFO Localizer SetNTFSCacheRights is set to 0"));

    setSwitch(2);
    ASSERT_TRUE(init());
    EXPECT_EQ(given.size(), 10u);
}

TEST_F(LocalFolders, ThatFailAreReportedAndTheOthersPrepared)
{
    scratch.write(L"values", "a file in the way");
    {
        const auto denied = FAIL_IMPORT(SetNamedSecurityInfoW, ERROR_ACCESS_DENIED, 0);
        EXPECT_TRUE(init());
    }
    EXPECT_TRUE(trace.hasInOrder({
        L"ERROR Localizer Local Directory " + scratch.path(L"values\\user") +
            L" does not exist or could not be created.",
        L"ERROR Localizer Could not set folder rights for " + scratch.path(L"packages") + L". Access",
    }));
    {
        const auto noList = FAIL_IMPORT(SetEntriesInAclW, ERROR_NOT_ENOUGH_MEMORY, 0);
        EXPECT_TRUE(init());
        EXPECT_THAT(given, testing::IsEmpty());
        EXPECT_TRUE(trace.has(L"ERROR Localizer Could not create ACL for S-1-5-18,S-1-5-32-544. "));
    }

    const auto noEveryone =
        REPLACE_IMPORT(ConvertStringSidToSidW, [](auto real, const wchar_t* text, PSID* sid) {
            return text != std::wstring_view(L"S-1-1-0") && real(text, sid);
        });
    EXPECT_TRUE(init());
    EXPECT_EQ(given.size(), 3u);
    EXPECT_TRUE(trace.has(L"ERROR Localizer Could not convert string-format SID S-1-1-0 into a SID. "));
}

TEST_F(LocalFolders, AreNotTouchedWithoutTheScratchFolder)
{
    Scratch().write(L"temp/DorvaneTransport", "a file in the way");

    EXPECT_FALSE(init());
    EXPECT_FALSE(scratch.exists(L"cache"));
    EXPECT_TRUE(trace.has(L"ERROR Localizer Could not access folder "));
}
} // namespace
