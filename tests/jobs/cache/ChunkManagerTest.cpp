#include "jobs/cache/ChunkManager.h"

#include "foundation/system/Machine.h"
#include "jobs/cache/PoolView.h"
#include "support/TestProgram.h"
#include "support/UnitTest.h"
#include "support/Waiting.h"

#include <sddl.h>
#include <thread>

namespace
{
/// Another process with a reservation. It never leaves the pool in good order.
class PoolMember
{
public:
    explicit PoolMember(int64_t bytes) : process_(L"PoolMember.exe", std::to_wstring(bytes)) {}

    DWORD id() const { return process_.id(); }
    void kill() const
    {
        process_.kill();
        EXPECT_TRUE(Eventually([this] { return !IsProcessRunning(id()); }));
    }

private:
    TestProgram process_;
};

PoolView::Entries Sorted(PoolView::Entries entries)
{
    std::ranges::sort(entries);
    return entries;
}

class PoolExclusive : public UnitTest
{
protected:
    ChunkManager pool;
};

TEST_F(PoolExclusive, KeepsOneEntryFromAttachToDetach)
{
    ASSERT_TRUE(pool.attach());
    const PoolView view;
    EXPECT_EQ(view.entries(), PoolView::onlyThisProcess(0));

    EXPECT_TRUE(pool.addReservation(5'000'000'000));
    EXPECT_EQ(view.entries(), PoolView::onlyThisProcess(5'000'000'000));
    EXPECT_TRUE(pool.addReservation(-5'000'000'001));
    EXPECT_EQ(view.entries(), PoolView::onlyThisProcess(-1));

    ASSERT_TRUE(pool.attach());
    EXPECT_EQ(view.entries(), PoolView::onlyThisProcess(0));

    pool.detach();
    EXPECT_FALSE(pool.addReservation(1));
    EXPECT_THAT(view.entries(), testing::IsEmpty());
}

TEST_F(PoolExclusive, SharesTheTableWithOtherProcessesAndDropsThoseThatEnded)
{
    ASSERT_TRUE(pool.attach());
    const PoolView view;
    const DWORD self = GetCurrentProcessId();
    const PoolMember first(700);
    const PoolMember second(800);
    pool.addReservation(10);
    ASSERT_TRUE(Eventually([&] {
        return view.entries() == Sorted({{self, 10}, {first.id(), 700}, {second.id(), 800}});
    }));

    first.kill();
    pool.addReservation(5);
    EXPECT_EQ(view.entries(), Sorted({{self, 15}, {second.id(), 800}}));

    pool.detach();
    EXPECT_EQ(view.entries(), Sorted({{second.id(), 800}}));
}

TEST_F(PoolExclusive, CopesWithASmallBlockAWildCountAndAnAbandonedMutex)
{
    const PoolView view(16);
    view.setCount(0xFFFF'FFFF);
    const UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, L"DorvaneTransportReservedPoolMutex"));
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex.get(), Patience), WAIT_OBJECT_0); }).join();

    ASSERT_TRUE(pool.attach());
    std::thread([&] { EXPECT_EQ(NamedMutex::Lock(view.mutex, 0).waitResult(), WAIT_OBJECT_0); }).join();

    // The empty entries name process 0, which Windows lists as running.
    PoolView::Entries entries = view.entries();
    std::erase_if(entries, [](const auto& entry) { return entry.first == 0; });
    EXPECT_EQ(entries, PoolView::onlyThisProcess(0));
}

TEST_F(PoolExclusive, LeavesTheTableAloneWithoutItsMutex)
{
    const PoolView view;
    {
        const auto noMutex = FAIL_IMPORT(CreateMutexW, nullptr, ERROR_ACCESS_DENIED);
        ASSERT_TRUE(pool.attach());
    }
    EXPECT_FALSE(pool.addReservation(1));
    pool.detach();

    EXPECT_THAT(view.entries(), testing::IsEmpty());
    EXPECT_EQ(trace.count(L"ERROR Chunk manager Could not access chunk pool. "), 2u);
}

TEST_F(PoolExclusive, ShutsOutGuestsAndAnonymousLogons)
{
    UniqueLocal<wchar_t*> security;
    const auto watch = REPLACE_IMPORT(
        CreateFileMappingW, [&](auto real, HANDLE file, SECURITY_ATTRIBUTES* attributes, auto... rest) {
            EXPECT_FALSE(attributes->bInheritHandle);
            ConvertSecurityDescriptorToStringSecurityDescriptorW(attributes->lpSecurityDescriptor,
                                                                 SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                 security.put(), nullptr);
            return real(file, attributes, rest...);
        });

    ASSERT_TRUE(pool.attach());
    EXPECT_STREQ(security.get(), L"D:(D;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GXGWGR;;;AU)(A;OICI;GA;;;BA)");
}
} // namespace
