#include "foundation/files/Path.h"

#include <gtest/gtest.h>

namespace
{
TEST(Paths, GetTheLongFormFrom260Characters)
{
    const std::wstring local = L"C:\\" + std::wstring(257, L'a');
    const std::wstring remote = L"server\\share\\" + std::wstring(260, L'a');
    EXPECT_EQ(ToLongPath(local.substr(0, 259)), local.substr(0, 259));
    EXPECT_EQ(ToLongPath(local), L"\\\\?\\" + local);
    EXPECT_EQ(ToLongPath(ToLongPath(local)), L"\\\\?\\" + local);
    EXPECT_EQ(ToLongPath(L"\\\\" + remote), L"\\\\?\\UNC\\" + remote);
    EXPECT_EQ(ToLongPath(local + L"\\\\b/c"), L"\\\\?\\" + local + L"\\b\\c");
}

TEST(Paths, GetTheLongFormWhereTheLastLevelNamesADevice)
{
    EXPECT_EQ(ToLongPath(L"C:\\cache\\App\\COM1.log"), L"\\\\?\\C:\\cache\\App\\COM1.log");
    // Without the prefix the system drops these dots and blanks and resolves these levels, so here it does
    // too.
    EXPECT_EQ(ToLongPath(L"C:/cache/./x/..//App\\aux.h. "), L"\\\\?\\C:\\cache\\App\\aux.h");
    EXPECT_EQ(ToLongPath(L"\\\\server\\share\\nul"), L"\\\\?\\UNC\\server\\share\\nul");
    EXPECT_EQ(GetFullPath(L"C:\\cache\\sub\\..\\prn"), L"C:\\cache\\prn");
    EXPECT_EQ(GetFullPath(L"C:\\cache\\lpt1\\..\\a.txt"), L"C:\\cache\\a.txt");
    for (const wchar_t* plain : {L"C:\\cache\\lpt1\\setup.inf", L"C:\\cache\\COM10.log", L"\\\\.\\COM1",
                                 L"\\\\.\\pipe\\aux", L"C:\\cache\\aux\\"})
        EXPECT_EQ(ToLongPath(plain), plain);

    const std::optional<std::wstring> here = GetFullPath(L".");
    ASSERT_TRUE(here);
    EXPECT_EQ(ToLongPath(L"sub\\Con.txt"), L"\\\\?\\" + *here + L"\\sub\\Con.txt");
}

TEST(Paths, AFoundNameKeepsTheDotsAndBlanksAtItsEnd)
{
    const std::optional<std::wstring> here = GetFullPath(L".");
    ASSERT_TRUE(here);
    EXPECT_EQ(JoinFoundName(L"C:/cache//App", L"plain."), L"\\\\?\\C:\\cache\\App\\plain.");
    EXPECT_EQ(JoinFoundName(L"\\\\server\\share", L"dir.\\COM1 "), L"\\\\?\\UNC\\server\\share\\dir.\\COM1 ");
    EXPECT_EQ(JoinFoundName(L"sub", L"x.txt "), L"\\\\?\\" + *here + L"\\sub\\x.txt ");
    EXPECT_EQ(JoinFoundName(L"\\\\?\\C:\\dir.", L"a"), L"\\\\?\\C:\\dir.\\a");
    EXPECT_EQ(JoinFoundName(L"C:\\cache", L"a.b\\.c"), L"C:\\cache\\a.b\\.c");
}

TEST(Paths, ANameFromOutsideMustStayInItsFolder)
{
    for (const wchar_t* name :
         {L"", L"a", L"\\a", L"/a/b", L".\\a", L"a..b", L"..a", L"a\\\\b", L"console", L"com10", L"com0.txt",
          L"LPT4x.inf", L".nul", L"CONIN$x", L"a.con", L"COM\u2074.txt"})
        EXPECT_TRUE(StaysInsideFolder(name)) << name;
    for (const wchar_t* name :
         {L"..", L"a\\..\\b", L"a/../b", L"a\\.. \\b", L"a/.../b", L"\\..", L"C:a", L"a:stream",
          L"\\\\server\\a", L"/\\server", L"\\\\.\\pipe", L"\\??\\UNC\\a", L"a\\nul", L"COM1.", L"a\nb"})
        EXPECT_FALSE(StaysInsideFolder(name)) << name;
    // Windows takes these for devices also with an extension, and in any level of the path.
    for (const wchar_t* name : {L"COM1.log", L"com9.tar.gz", L"LPT1.inf", L"sub\\COM1.txt", L"NUL.txt",
                                L"con.txt", L"Aux .x", L"prn. .txt", L"CONIN$", L"conout$.log", L"nul\\a.txt",
                                L"a/lpt2/b", L"COM\u00B9.txt", L"lpt\u00B2", L"Com\u00B3 .x"})
        EXPECT_FALSE(StaysInsideFolder(name)) << name;
    EXPECT_FALSE(StaysInsideFolder({L"a\0b", 3}));
}

TEST(Paths, AllSpellingsOfANameCompareEqual)
{
    for (const wchar_t* name : {L"d\u00E4r\\a.txt", L"/D\u00C4R//A.TXT", L".\\d\u00E4r. \\.\\a.txt.\\"})
        EXPECT_EQ(ComparableName(name), L"D\u00C4R\\A.TXT");
    EXPECT_EQ(ComparableName(L"\\.\\ "), L"");
}

TEST(Paths, AFolderIsCutOffOnlyAtASeparator)
{
    EXPECT_EQ(CutFolderPrefix(L"c:/CACHE\\\\a\\b", L"C:\\cache\\"), L"a\\b");
    EXPECT_EQ(CutFolderPrefix(L"C:\\cache", L"C:\\cache\\"), L"");
    for (const wchar_t* path : {L"C:\\cache2\\a", L"C:\\ca", L"D:\\cache\\a"})
        EXPECT_EQ(CutFolderPrefix(path, L"C:\\cache"), std::nullopt) << path;
}
} // namespace
