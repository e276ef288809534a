#include "jobs/transport/LocalFiles.h"

#include "support/UnitTest.h"

namespace
{
using enum WriteLocalEntity::Existing;
using LocalFilesTest = UnitTest;

TEST_F(LocalFilesTest, RulesOutOnlyWhatTheFolderDidNotHold)
{
    scratch.write({{L"package/Kept.bin", "x"}, {L"package/big.iso.1a2b3c.tpt", "x"}});
    LocalFiles present;

    EXPECT_EQ(present.existing(scratch.path(L"package\\KEPT.BIN")), Possible);
    EXPECT_EQ(present.existing(scratch.path(L"package\\big.iso")), Possible) << "an unfinished download";
    EXPECT_EQ(present.existing(scratch.path(L"package\\new.bin")), None);
    EXPECT_EQ(present.existing(scratch.path(L"package\\NEW.bin")), Possible)
        << "written by the one who asked";
    EXPECT_EQ(present.existing(scratch.path(L"missing\\deep\\file")), None);
}

TEST_F(LocalFilesTest, AFolderThatCannotBeListedMayHoldAnything)
{
    scratch.makeFolder(L"package");
    const auto denied = FAIL_IMPORT(FindFirstFileW, INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED);
    LocalFiles present;
    EXPECT_EQ(present.existing(scratch.path(L"package\\new.bin")), Possible);
}
} // namespace
