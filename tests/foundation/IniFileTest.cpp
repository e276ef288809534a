#include "foundation/ini/ini_file.h"

#include "foundation/text/Text.h"
#include "support/UnitTest.h"

namespace
{
class IniFile : public UnitTest
{
protected:
    bool load(const std::string& content) { return ini.load(*WideToAnsi(scratch.write(L"a.ini", content))); }

    hlvn_file::ini_file ini;
};

std::string Utf16(std::wstring_view text)
{
    return "\xFF\xFE" + std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

TEST_F(IniFile, TakesAnyLine)
{
    const struct
    {
        std::string content;
        std::string section;
        std::string key;
        std::optional<std::string> value;
    } cases[] = {
        {"[S]\r\n  Server =  host 1  \r\n", "s", "SERVER", "host 1"},
        {"K=a=b", "", "K", "a=b"},
        {"[S]\nK=1\n[s]\nK=2", "S", "K", "1"},
        {"[S]\nK=1\n[S]\nL=2", "S", "L", std::nullopt},
        {"[S]\nK=1\nk=2", "S", "K", "2"},
        {"[S]\nK=1\nK\r\n", "S", "K", ""},
        {"[S]\n=1\n;comment", "S", "", "1"},
        {"[S]\n ;K=1", "S", ";K", std::nullopt},
        {"[S]\n#K=1", "S", "#K", "1"},
        {"[ S ]\nK=1", "S", "K", std::nullopt},
        {" [a]b] rest\nK=1", "a]b", "K", "1"},
        {"[S\nK=1", "S", "K", "1"},
        {"[\xE4]\nK=\xE9\x1A\xFF", "\xE4", "K", "\xE9\x1A\xFF"},
        {"[\xE4]\nK=1", "\xC4", "K", std::nullopt},
        {"\xEF\xBB\xBF[S]\nK=1", "", "K", "1"},
        {"\xFFK=1", "", "\xFFK", "1"},
        {Utf16(L"[S]\r\nK=\u0141\u00E9\r\n") + 'x', "S", "K", "\x41\xE9"},
        {Utf16(L"[\u00E4]\nK=1"), "\xE4", "K", std::nullopt},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(testing::PrintToString(each.content));
        ASSERT_TRUE(load(each.content));
        EXPECT_EQ(ini.has_key(each.section, each.key), each.value.has_value());
        EXPECT_EQ(ini.get_value(each.section, each.key), each.value.value_or(""));
    }
}

TEST_F(IniFile, EveryLoadStartsEmpty)
{
    for (const char* empty : {"", "\xFF", "\xFF\xFE"})
    {
        ASSERT_TRUE(load("; comment\n[S]"));
        EXPECT_TRUE(ini.has_section("") && ini.has_section("S"));
        ASSERT_TRUE(load(empty));
        EXPECT_FALSE(ini.has_section("") || ini.has_section("S"));
    }

    ASSERT_TRUE(load("[S]"));
    EXPECT_FALSE(ini.load("C:\\missing.ini"));
    EXPECT_FALSE(ini.has_section("S"));
    EXPECT_EQ(ini.get_file_name(), "C:\\missing.ini");
}
} // namespace
