#include "smb/access/FileAccessChecker.h"

#include "smb/LoggedOnUser.h"
#include "support/UnitTest.h"

namespace
{
using testing::ElementsAre;

class FileAccessCheckerTest : public UnitTest
{
protected:
    bool mayRead(const std::wstring& rights)
    {
        user.setRights(L"file", rights);
        return FileAccessChecker(user.name).CheckAccess(file);
    }

    LoggedOnUser user;
    const std::wstring file = scratch.write(L"file", "x");
};

TEST_F(FileAccessCheckerTest, OnlyTheUserAndSpecificGroupsGrantReading)
{
    const std::pair<std::wstring, bool> cases[] = {
        {L"(A;;FR;;;" + user.sid + L")", true},
        {L"(A;;FR;;;WD)", true},
        {L"(A;;FW;;;" + user.sid + L")", false},
        {L"(D;;FR;;;" + user.sid + L")(A;;FR;;;WD)", false},
        {L"(A;;FA;;;BU)", false},
        {L"(A;;FA;;;BA)", false},
        {L"(A;;FA;;;AU)", false},
        {L"(A;;FA;;;IU)", false},
    };
    for (const auto& [rights, granted] : cases)
        EXPECT_EQ(mayRead(rights), granted) << rights;
}

TEST_F(FileAccessCheckerTest, DeniesWhatItCannotCheck)
{
    user.setRights(L"file", L"(A;;FR;;;WD)");

    EXPECT_FALSE(FileAccessChecker(user.name).CheckAccess(scratch.path(L"missing")));
    EXPECT_TRUE(trace.has(L"INFO File access checker GetFileSecurity: Errornumber 2"));

    EXPECT_FALSE(FileAccessChecker(L"nobody-at-all").CheckAccess(file));
    EXPECT_TRUE(trace.has(L"ERROR File access checker LookupAccountName: Errornumber 1332: "));

    EXPECT_FALSE(FileAccessChecker(L"NT AUTHORITY\\SYSTEM").CheckAccess(file));
    EXPECT_TRUE(trace.has(L"No explorer.exe process found for NT AUTHORITY\\SYSTEM"));

    const auto broken = FAIL_IMPORT(AccessCheck, FALSE, ERROR_INVALID_ACL);
    EXPECT_FALSE(FileAccessChecker(user.name).CheckAccess(file));
    EXPECT_TRUE(trace.has(L"AccessCheck failed 1336: "));
}

TEST_F(FileAccessCheckerTest, TakesTheLinkedTokenOnlyOfALimitedUser)
{
    std::optional<TOKEN_ELEVATION_TYPE> elevation = TokenElevationTypeLimited;
    bool hasLink = true;
    const auto ask = REPLACE_IMPORT(
        GetTokenInformation, [&](auto real, HANDLE token, auto what, void* into, auto... rest) {
            SetLastError(ERROR_INVALID_PARAMETER);
            if (what == TokenLinkedToken)
                return hasLink &&
                       OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, static_cast<HANDLE*>(into));
            if (what != TokenElevationType)
                return real(token, what, into, rest...) != FALSE;

            *static_cast<TOKEN_ELEVATION_TYPE*>(into) = elevation.value_or(TokenElevationTypeLimited);
            return elevation.has_value();
        });

    EXPECT_TRUE(mayRead(L"(A;;FR;;;WD)"));
    EXPECT_FALSE(mayRead(L"(A;;FR;;;BA)"));
    hasLink = false;
    EXPECT_FALSE(mayRead(L"(A;;FR;;;WD)"));
    elevation.reset();
    EXPECT_TRUE(mayRead(L"(A;;FR;;;WD)"));
}

TEST_F(FileAccessCheckerTest, TracesTheTokenAndTheAccessList)
{
    mayRead(L"(D;;0x10000;;;S-1-5-21-7-8-9-1234)(A;;FA;;;BU)");

    EXPECT_TRUE(trace.hasInOrder({
        L"Restrict BUILTIN\\Users",
        L"Token successfully duplicated",
        L"checker  SID : Everyone(S-1-1-0)",
        L" SID : " + user.name + L"(" + user.sid + L")",
        L"DACL:deny: \\S-1-5-21-7-8-9-1234 to DELETE",
        L"Trace security descriptor end",
        L"AccessCheck AccessStatus FALSE for desired access 1",
    }));
    EXPECT_THAT(trace.linesWith(L"DACL:allow"),
                ElementsAre(L"INFO File access checker DACL:allow: BUILTIN\\Users to DELETE | READ_CONTROL | "
                            L"WRITE_DAC | WRITE_OWNER | SYNCHRONIZE | STANDARD_RIGHTS_REQUIRED | "
                            L"STANDARD_RIGHTS_READ | STANDARD_RIGHTS_WRITE | STANDARD_RIGHTS_EXECUTE | "
                            L"STANDARD_RIGHTS_ALL"));
}

TEST_F(FileAccessCheckerTest, FindsTheTrusteeOfAnObjectEntryByItsFlagsAndWithinItsEnd)
{
    const std::string system("\1\1\0\0\0\0\0\5\x12\0\0\0", 12);
    const auto entry = [](char type, char flags, size_t guids, const std::string& sid) {
        const std::string body =
            std::string{0, 0, 1, 0, flags, 0, 0, 0} + std::string(16 * guids, '\x77') + sid;
        return std::string{type, 0, static_cast<char>(4 + body.size()), 0} + body;
    };
    const std::string entries = entry(5, 0, 0, system) + entry(6, 2, 1, system) + entry(11, 3, 2, system) +
                                entry(17, 0, 0, system) + entry(5, 0, 0, system.substr(0, 8)) +
                                entry(5, 3, 0, system);
    const ACL list{
        .AclRevision = ACL_REVISION_DS, .AclSize = WORD(sizeof(ACL) + entries.size()), .AceCount = 6};

    std::string& descriptor = user.setRights(L"file", L"");
    reinterpret_cast<SECURITY_DESCRIPTOR_RELATIVE*>(descriptor.data())->Dacl = descriptor.size();
    descriptor += std::string(reinterpret_cast<const char*>(&list), sizeof list) + entries;
    FileAccessChecker(user.name).CheckAccess(file);

    const std::wstring line = L"INFO File access checker DACL:";
    EXPECT_THAT(trace.linesWith(L"DACL:"),
                ElementsAre(line + L"object allow: NT AUTHORITY\\SYSTEM to DELETE",
                            line + L"object deny: NT AUTHORITY\\SYSTEM to DELETE",
                            line + L"object allow with callback: NT AUTHORITY\\SYSTEM to DELETE",
                            line + L"Unknown ACE ", line + L"Unknown ACE ", line + L"Unknown ACE "));
}

TEST_F(FileAccessCheckerTest, ThePrivilegeStaysOnUntilTheLastCheckEnds)
{
    UniqueHandle token;
    PRIVILEGE_SET security{.PrivilegeCount = 1, .Control = PRIVILEGE_SET_ALL_NECESSARY};
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()));
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, L"SeSecurityPrivilege", &security.Privilege[0].Luid));
    const auto isOn = [&] {
        BOOL on = FALSE;
        return PrivilegeCheck(token.get(), &security, &on) && on;
    };

    std::optional<FileAccessChecker> first(user.name);
    std::optional<FileAccessChecker> second(user.name);
    first.reset();
    EXPECT_TRUE(isOn());
    second.reset();
    EXPECT_FALSE(isOn());
}
} // namespace
