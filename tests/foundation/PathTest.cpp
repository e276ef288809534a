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

TEST(Paths, ANameFromOutsideMustStayInItsFolder)
{
    for (const wchar_t* name :
         {L"", L"a", L"\\a", L"/a/b", L".\\a", L"a..b", L"..a", L"a\\\\b", L"console", L"com10"})
        EXPECT_TRUE(StaysInsideFolder(name)) << name;
    for (const wchar_t* name :
         {L"..", L"a\\..\\b", L"a/../b", L"a\\.. \\b", L"a/.../b", L"\\..", L"C:a", L"a:stream",
          L"\\\\server\\a", L"/\\server", L"\\\\.\\pipe", L"\\??\\UNC\\a", L"a\\nul", L"COM1.", L"a\nb"})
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
