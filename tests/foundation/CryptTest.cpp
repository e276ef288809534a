#include "foundation/crypt/CAESCrypt.h"
#include "foundation/crypt/CCryptSelector.h"
#include "foundation/crypt/CMD5Crypt.h"
#include "foundation/crypt/CQelCrypt.h"
#include "foundation/crypt/CSetupCrypt.h"
#include "foundation/crypt/CSyncCrypt.h"
#include "foundation/crypt/ProtectedString.h"
#include "foundation/crypt/Sha1Digest.h"
#include "foundation/text/Text.h"
#include "support/ProtectedPassword.h"
#include "support/UnitTest.h"

#include <cwctype>

namespace
{
using namespace Dorvane;
using Mode = CSetupCrypt::Mode;
using testing::StartsWith;

std::string Encrypted(CBaseCrypt&& crypt, const std::string& plain)
{
    std::string text;
    crypt.Encrypt(text, plain);
    return text;
}

std::optional<std::string> Decrypted(const std::string& text, int type)
{
    std::string plain(DecryptedStringSize, '?');
    if (!DecryptString(text.c_str(), plain.data(), CryptType{type}))
        return std::nullopt;
    return plain.c_str();
}

std::wstring Decoded(std::wstring text)
{
    DecodeProtectedString(text);
    return text;
}

std::wstring Protected(const std::string& plain)
{
    return *AnsiToWideAlloc(Encrypted(CSyncCrypt(), plain));
}

int Thrown(const std::function<void()>& action)
{
    try
    {
        action();
        return 0;
    }
    catch (int failure)
    {
        return failure;
    }
}

TEST(ProtectedString, DecodesInEverySpelling)
{
    std::wstring lower = ProtectedPassword;
    std::ranges::transform(lower, lower.begin(), std::towlower);
    for (const std::wstring& text : {std::wstring(ProtectedPassword), lower, L'#' + lower})
        EXPECT_EQ(Decoded(text), PlainPassword) << text;

    EXPECT_EQ(Decoded(Protected("p\xE4ss")), L"p\u00E4ss");
    EXPECT_EQ(Decoded(Protected({"cut\0off", 7})), L"cut");
    EXPECT_EQ(Decoded(Protected(std::string(1023, 'x'))), std::wstring(1023, L'x'));
}

TEST(ProtectedString, LeavesEveryOtherTextAsItIs)
{
    std::vector<std::wstring> texts{L"",         L"#",         L"secret",
                                    L"deadbeef", L"\u20ACuro", Protected(std::string(1024, 'x'))};
    const std::wstring good = ProtectedPassword;
    for (size_t place = 0; place < good.size(); ++place)
    {
        texts.push_back(good.substr(0, place));
        texts.push_back(good);
        texts.back()[place] = good[place] == L'0' ? L'1' : L'0';
    }
    for (const std::wstring& text : texts)
        EXPECT_EQ(Decoded(text), text);
}

TEST(PasswordClasses, AreSelectedByTheirNumber)
{
    const std::string plain = "Pass word 1";
    const std::pair<int, std::string> cases[] = {
        {1, Encrypted(CQelCrypt(), plain)},
        {2, Encrypted(CSetupCrypt(Mode::PrintableOrThrow), plain)},
        {3, Encrypted(CSyncCrypt(), plain)},
        {4, plain},
        {5, plain},
        {6, Encrypted(CSetupCrypt(Mode::PrintableOrRaw), plain)},
        {7, Encrypted(CSetupCrypt(Mode::PrintableOrHex), plain)},
        {8, Encrypted(CSetupCrypt(Mode::Hex), plain)},
        {9, Encrypted(CAESCrypt(), plain)},
    };
    for (const auto& [type, text] : cases)
        EXPECT_EQ(Decrypted(text, type), plain) << type;

    for (const int type : {-1, 0, 10})
        EXPECT_EQ(Decrypted(plain, type), std::nullopt) << type;
    char buffer[DecryptedStringSize];
    EXPECT_FALSE(DecryptString(nullptr, buffer, CryptType::Md5));
    EXPECT_FALSE(DecryptString("text", nullptr, CryptType::Md5));
}

TEST(PasswordClasses, Md5PadsOnRequestAndTakesUpTo64Bytes)
{
    using enum CMD5Crypt::Padding;
    const std::string full(64, 'x');
    EXPECT_EQ(Encrypted(CMD5Crypt(None), "abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_NE(Encrypted(CMD5Crypt(Filled), "abc"), Encrypted(CMD5Crypt(None), "abc"));
    EXPECT_EQ(Encrypted(CMD5Crypt(Filled), full), Encrypted(CMD5Crypt(None), full));
    EXPECT_EQ(Thrown([&] { Encrypted(CMD5Crypt(None), full + 'x'); }), 2);
}

TEST(PasswordClasses, AesKeepsEveryByteAndGivesNothingForADamagedText)
{
    const std::string plain = Bytes(4000) + '\0';
    const std::string text = Encrypted(CAESCrypt(), plain);
    EXPECT_THAT(text, StartsWith("X"));
    EXPECT_EQ(text.size(), 1 + 64 + 2 * 4016u);
    EXPECT_NE(text, Encrypted(CAESCrypt(), plain));
    EXPECT_EQ(CCryptSelector().Decrypt(text, CryptType::Aes), plain);

    for (const size_t length : {0, 1, 64, 65, 67, 95})
        EXPECT_EQ(Decrypted(text.substr(0, length), 9), "") << length;
}

TEST(PasswordClasses, QelTakesUpTo40Characters)
{
    const std::string full = "0123456789abcdefghijABCDEFGHIJ!$%&/()=?+";
    const std::string text = Encrypted(CQelCrypt(), full);
    EXPECT_EQ(text.size(), 42u);
    EXPECT_EQ(Decrypted(text, 1), full);
    EXPECT_EQ(Thrown([&] { Encrypted(CQelCrypt(), full + 'x'); }), 1);
    for (const std::string& foreign : {text.substr(0, 39), text.substr(0, 40), std::string(42, 'x')})
        EXPECT_EQ(Decrypted(foreign, 1), "");
}

TEST(PasswordClasses, SetupModesDifferWhenNoFormIsPrintable)
{
    const std::string plain = "p\xE4ss";
    const std::string raw = Encrypted(CSetupCrypt(Mode::PrintableOrRaw), plain);
    const std::string hex = Encrypted(CSetupCrypt(Mode::PrintableOrHex), plain);
    EXPECT_THAT(raw, StartsWith("*"));
    EXPECT_THAT(hex, StartsWith("~"));
    EXPECT_EQ(Thrown([&] { Encrypted(CSetupCrypt(Mode::PrintableOrThrow), plain); }), 3);

    for (const std::string& form : {raw, raw.substr(1), hex})
        EXPECT_EQ(Decrypted(form, 2), plain);
    EXPECT_EQ(Thrown([] { CCryptSelector().Decrypt("*", CryptType::SetupHex); }), 4);
    EXPECT_EQ(Decrypted("", 2), std::nullopt);
    EXPECT_EQ(Decrypted("", 8), "");
}

TEST(PasswordClasses, ReadHexUpToTheFirstOtherCharacter)
{
    EXPECT_EQ(HexToBytes("4a4B\xB4\xB1"
                         "4"),
              "JKA");
    EXPECT_EQ(HexToBytes("414-42"), "A");
    uint8_t bytes[2]{};
    EXPECT_EQ(HexToBytes("0102", bytes, 1), 1u);
    EXPECT_THAT(bytes, testing::ElementsAre(1, 0));
}

using Sha1 = UnitTest;

TEST_F(Sha1, GivesThePublishedDigests)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {std::string(1'000'000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    Sha1Digest digest;
    for (const auto& [content, expected] : cases)
        EXPECT_EQ(ToHex(digest.GetFileHash(scratch.write(L"file", content))), expected);
}

TEST_F(Sha1, GivesNoDigestForAFileThatCannotBeReadToItsEnd)
{
    EXPECT_EQ(Sha1Digest().GetFileHash(scratch.path(L"missing")), "");

    const std::wstring path = scratch.write(L"file", Bytes(500'000));
    int reads = 0;
    const auto broken =
        REPLACE_IMPORT(ReadFile, [&](auto real, auto... rest) { return ++reads < 2 && real(rest...); });
    EXPECT_EQ(Sha1Digest().GetFileHash(path), "");
}
} // namespace
