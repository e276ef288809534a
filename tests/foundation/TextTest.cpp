#include "foundation/text/Text.h"

#include "foundation/Tracer.h"
#include "foundation/text/Inflate.h"
#include "foundation/text/StreamReader.h"
#include "support/UnitTest.h"

#include <zlib.h>

namespace
{
using namespace std::string_literals;
using testing::ElementsAre;

TEST(Text, ConvertsOrRefuses)
{
    EXPECT_EQ(AnsiToWideAlloc("a\xE9"), L"a\u00E9");
    EXPECT_EQ(WideToAnsi(L"a\u00E9"), "a\xE9");
    EXPECT_EQ(WideToAnsi(L""), "");
    EXPECT_EQ(WideToAnsi(L"a\u914D"), std::nullopt);

    const std::wstring id = L"0123abcd-4567-89ef-0a1b-2c3d4e5f6071";
    EXPECT_EQ(GuidToString(GuidFromString(ToUpper(id)).value()), id);
    EXPECT_FALSE(GuidFromString(L"no id"));
}

TEST(Text, NeverHandsOutAShortenedText)
{
    wchar_t buffer[] = L"????";
    EXPECT_TRUE(CopyToBuffer(L"ab", buffer, 3));
    EXPECT_STREQ(buffer, L"ab");
    EXPECT_FALSE(CopyToBuffer(L"abc", buffer, 3));
    EXPECT_STREQ(buffer, L"");
    EXPECT_EQ(buffer[3], L'?');
}

TEST(Text, TrimsAndDelimits)
{
    EXPECT_EQ(TrimRight(L" abc \r\n", L" \r\n"), L" abc");
    EXPECT_EQ(TrimLeft(L"\\\\server\\", L"\\"), L"server\\");
    EXPECT_EQ(TrimRight(L"  ", L" ") + TrimLeft(L"  ", L" "), L"");
    EXPECT_EQ(EnsureDelimiter(EnsureDelimiter(L"dir", L'/'), L'/'), L"dir/");
    EXPECT_EQ(EnsureDelimiter(L"", L'/'), L"");
    EXPECT_EQ(EnsureDelimiter(L"", L'/', TextEnd::Front), L"/");
}

TEST(Text, NamesEveryError)
{
    EXPECT_EQ(GetErrorText(0), L"");
    EXPECT_TRUE(GetErrorText(ERROR_FILE_NOT_FOUND).ends_with(L'.'));
    EXPECT_EQ(GetErrorText(0xE000'1234), L" Error 3758101044");
}

TEST(Text, ExpandsVariablesCompletelyAndEndsCycles)
{
    const std::wstring longValue(5000, L'v');
    const std::pair<const wchar_t*, const wchar_t*> variables[] = {
        {L"A", L"%B%"},        {L"B", L"y"},    {L"SELF", L"<%self%%B%>"}, {L"PING", L"i%PONG%"},
        {L"PONG", L"o%PING%"}, {L"SIGN", L"%"}, {L"HALF", L"%HALF%%HALF"}, {L"LONG", longValue.c_str()},
    };
    for (const auto& [name, value] : variables)
        SetEnvironmentVariableW(name, value);

    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"%a%\\%A%", L"y\\y"},
        {L"%NOSUCH%%B%", L"%NOSUCH%y"},
        {L"%NOSUCH%B%", L"%NOSUCH%B%"},
        {L"a%%b", L"a%%b"},
        {L"100%", L"100%"},
        {L"%SELF%%SELF%", L"<%self%y><%self%y>"},
        {L"%PING%", L"io%PING%"},
        {L"%SIGN%B%", L"y"},
        {L"%HALF%%", L"%HALF%%HALF%"},
        {L"%LONG%", longValue},
    };
    for (const auto& [input, expected] : cases)
    {
        std::wstring text = input;
        EXPECT_EQ(ExpandPercentVariables(text), input != expected) << input;
        EXPECT_EQ(text, expected);
    }
}

TEST(Text, KeepsTheReferencesItIsToldToAlsoWhereAValueBringsThemIn)
{
    SetEnvironmentVariableW(L"OPEN", L"%Kept%");
    SetEnvironmentVariableW(L"KEPT", L"secret");
    const auto keepsKept = [](const std::wstring& name) { return name == L"KEPT"; };

    std::wstring text = L"%open%-%kept%";
    EXPECT_TRUE(ExpandPercentVariables(text, keepsKept));
    EXPECT_EQ(text, L"%Kept%-%kept%");
    text = L"%KEPT%";
    EXPECT_FALSE(ExpandPercentVariables(text, keepsKept));
    EXPECT_EQ(text, L"%KEPT%");
}

TEST(Inflate, AcceptsOnlyAWholeStream)
{
    for (const size_t size : {0, 100, 16'384, 49'152, 100'000})
    {
        SCOPED_TRACE(size);
        const std::string content = Bytes(size);
        uLongf length = compressBound(size);
        std::string stream(length, '\0');
        ASSERT_EQ(compress(reinterpret_cast<Bytef*>(stream.data()), &length,
                           reinterpret_cast<const Bytef*>(content.data()), size),
                  Z_OK);
        stream.resize(length);

        std::string output = "before";
        EXPECT_EQ(InflateToString(stream, output), 0);
        EXPECT_TRUE(output == "before" + content);

        for (const size_t cut : {size_t{0}, stream.size() / 2, stream.size() - 1})
            EXPECT_EQ(InflateToString(stream.substr(0, cut), output), -3);
        stream.back() ^= 1;
        EXPECT_EQ(InflateToString(stream, output), -3);
    }

    std::string output;
    EXPECT_EQ(InflateToString("\x78\xBB\0\0\0\1"s, output), -3) << "a stream that asks for a dictionary";
}

std::string FailureOf(StreamReader& reader, auto read)
{
    try
    {
        (reader.*read)();
        return "";
    }
    catch (const StreamReaderException& exception)
    {
        return exception.message;
    }
}

TEST(StreamReading, NeverPassesTheEndOfTheBuffer)
{
    const std::string data = "ab\0\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFFx\0y"s;
    StreamReader reader(data);
    EXPECT_EQ(reader.ReadString(), "ab");
    EXPECT_EQ(reader.ReadInt64(), -2);
    EXPECT_EQ(FailureOf(reader, &StreamReader::ReadInt64), "Data buffer too small");
    EXPECT_EQ(reader.ReadToEnd(), "x\0y"s);
    EXPECT_EQ(FailureOf(reader, &StreamReader::ReadToEnd), "Data buffer too small");

    StreamReader unterminated(std::string_view("abc", 2));
    EXPECT_EQ(unterminated.ReadString(), "ab");
    EXPECT_EQ(FailureOf(unterminated, &StreamReader::ReadString), "Data buffer too small");

    StreamReader empty({});
    EXPECT_EQ(FailureOf(empty, &StreamReader::ReadString), "Data buffer empty");
}

using Tracing = UnitTest;
constexpr Tracer Log{L"Cache"};

TEST_F(Tracing, HandsWholeLinesToTheHost)
{
    const std::wstring longText(5000, L'x');
    Log.info(L"a", -1, L' ', UINT64_MAX);
    Log.warning(longText);
    EXPECT_FALSE(Log.guard([] { throw std::runtime_error("why"); }));
    ComTrace::getInstance().trace(L"detail", TraceLevel{4});
    ComTrace::getInstance().trace(L"", TraceLevel{0});
    ComTrace::getInstance().trace(L"below", TraceLevel{-1});
    ComTrace::getInstance().setCallback(nullptr);
    Log.error(L"unheard");

    EXPECT_THAT(trace.lines(),
                ElementsAre(L"INFO Cache a-1 18446744073709551615", L"WARNING Cache " + longText,
                            L"ERROR Cache Unexpected exception: why", L"", L"below"));
}

TEST_F(Tracing, KeepsTheLastErrorFromTheHost)
{
    ComTrace::getInstance().setCallback([](int32_t, const wchar_t*, uint32_t) { SetLastError(0); });
    SetLastError(ERROR_DISK_FULL);
    Log.error(LastErrorText());
    EXPECT_EQ(GetLastError(), DWORD{ERROR_DISK_FULL});
}
} // namespace
