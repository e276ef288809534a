#include "smb/Token.h"

#include "foundation/files/FileFind.h"
#include "foundation/system/Machine.h"
#include "foundation/time/UnixTime.h"
#include "support/UnitTest.h"

#include <future>

namespace
{
class TokenTest : public UnitTest
{
protected:
    static std::unique_ptr<Token> reserve(const Folder& folder, const std::wstring& server = L"localhost")
    {
        auto token = std::make_unique<Token>(L"\\\\" + server + L"\\" + folder.sharePath(),
                                             L"\\\\localhost\\" + folder.sharePath());
        return token->Reserve() ? std::move(token) : nullptr;
    }

    const Folder pool = scratch / L"pool";
    const std::wstring mine = GetJoinDomainName() + L"." + GetLocalComputerName() + L".tok";
    const Tree oneFree{{L"Token001.tok", ""}};
    const Tree oneTaken{{mine, ""}};
};

TEST_F(TokenTest, JobsShareOneTokenAndTheLastGivesItBack)
{
    pool.write(L"Token007.tok", "");

    auto first = reserve(pool);
    auto byAddress = reserve(pool, L"127.0.0.1");
    ASSERT_TRUE(first && byAddress);
    EXPECT_TRUE(trace.has(L"INFO Token Token has been already reserved 1 time(s)."));
    EXPECT_GT(pool.time(mine), UnixNow() - 600);

    first.reset();
    EXPECT_EQ(pool.tree(), oneTaken);
    byAddress.reset();
    EXPECT_EQ(pool.tree(), oneFree);
}

TEST_F(TokenTest, JobsThatComeAndGoAtOnceKeepTheCountOfHolders)
{
    pool.write(oneFree);
    auto held = reserve(pool);
    ASSERT_TRUE(held);

    // A share given back while another job takes one: the count goes wrong without the lock.
    constexpr int Workers = 8;
    std::vector<std::future<void>> jobs;
    jobs.reserve(Workers);
    for (int worker = 0; worker < Workers; ++worker)
    {
        jobs.push_back(std::async(std::launch::async, [&] {
            for (int job = 0; job < 5000; ++job)
                EXPECT_TRUE(reserve(pool));
        }));
    }
    jobs.clear();
    EXPECT_EQ(pool.tree(), oneTaken);

    // Only a count that came back to 0 lets the last holder give the token back, and the next take it again.
    held.reset();
    EXPECT_EQ(pool.tree(), oneFree);
    held = reserve(pool);
    EXPECT_EQ(pool.tree(), oneTaken);
    held.reset();
    EXPECT_EQ(pool.tree(), oneFree);
}

TEST_F(TokenTest, GoesBackUnderTheFirstFreeNumber)
{
    pool.write(oneFree);
    auto token = reserve(pool);
    pool.write({{L"Token001.tok", "1"}, {L"Token003.tok", "3"}});

    token.reset();
    EXPECT_EQ(pool.tree(), (Tree{{L"Token001.tok", "1"}, {L"Token002.tok", ""}, {L"Token003.tok", "3"}}));
}

TEST_F(TokenTest, EachFolderHasItsOwnToken)
{
    const Folder other = scratch / L"other";
    pool.write(oneFree);
    other.write(oneFree);

    const auto held = reserve(pool);
    auto elsewhere = reserve(other);
    EXPECT_EQ(other.tree(), oneTaken);

    elsewhere.reset();
    EXPECT_EQ(other.tree(), oneFree);
    EXPECT_EQ(pool.tree(), oneTaken);
}

TEST_F(TokenTest, TakesNoTokenOfAnotherAgentButItsOwnLeftover)
{
    pool.write(L"CORP.OTHER.tok", "");
    EXPECT_FALSE(reserve(pool));
    EXPECT_TRUE(
        trace.has(L"ERROR Token Token files not found at \\\\localhost\\" + pool.sharePath(L"Token*.tok")));

    pool.write(oneTaken);
    EXPECT_TRUE(reserve(pool));
    EXPECT_EQ(pool.tree(), (Tree{{L"CORP.OTHER.tok", ""}, {L"Token001.tok", ""}}));
}

TEST_F(TokenTest, TriesTheNextFileWhenAnotherAgentIsFaster)
{
    pool.write({{L"Token001.tok", ""}, {L"Token002.tok", ""}});
    const auto rival = REPLACE_IMPORT(MoveFileW, [&](auto real, const wchar_t* from, const wchar_t* to) {
        real(from, pool.path(L"CORP.OTHER.tok").c_str());
        return real(from, to);
    });

    EXPECT_TRUE(reserve(pool));
    EXPECT_EQ(trace.count(L"Token has not been reserved yet. Doing it."), 2u);
    EXPECT_EQ(pool.tree(), (Tree{{L"CORP.OTHER.tok", ""}, {L"Token001.tok", ""}}));
}

TEST_F(TokenTest, PassesOverAFileThatAnotherProcessHoldsOpen)
{
    pool.write({{L"Token001.tok", ""}, {L"Token002.tok", ""}});
    FileFind search;
    ASSERT_TRUE(search.FindFirst(L"\\\\localhost\\" + pool.sharePath(L"Token*.tok")));
    const std::wstring listedFirst = search.GetFileName();
    search.Close();
    const UniqueHandle inUse = pool.lock(listedFirst);

    const auto token = reserve(pool);
    EXPECT_TRUE(token);
    EXPECT_EQ(trace.count(L"Token has not been reserved yet. Doing it."), 1u);
    EXPECT_EQ(pool.tree(), (Tree{{listedFirst, ""}, {mine, ""}}));
}

TEST_F(TokenTest, GivesUpOnAFileThatCannotBeTakenAndCountsNoHolder)
{
    pool.write(oneFree);
    {
        const UniqueHandle inUse = pool.lock(L"Token001.tok");
        EXPECT_FALSE(reserve(pool));
    }
    {
        const auto denied = FAIL_IMPORT(MoveFileW, FALSE, ERROR_ACCESS_DENIED);
        EXPECT_FALSE(reserve(pool));
        EXPECT_EQ(trace.count(L"ERROR Token Could not move file "), 1u);
    }
    {
        const auto denied = FAIL_IMPORT(CreateFileW, INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED);
        EXPECT_FALSE(reserve(pool));
        EXPECT_TRUE(trace.has(L"ERROR Token Could not create file "));
    }

    EXPECT_TRUE(reserve(pool));
    EXPECT_EQ(pool.tree(), oneFree);
}
} // namespace
