// The private heap allocator and the allocation front end, called directly.
#include "dll/private_heap.h"

#include <cstdint>
#include <cstring>

#include "support/test_support.h"

namespace {

using rvtest::Counts;

// Installs the private heap for one test and removes it again.
class PrivateHeap : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = Counts();
        rv::InitPrivateHeap();
        ASSERT_TRUE(rv::PrivateHeapInstalled());
    }
    void TearDown() override {
        rv::DonePrivateHeap();
        EXPECT_FALSE(rv::PrivateHeapInstalled());
        EXPECT_EQ(before_.openJobs, Counts().openJobs);
        EXPECT_EQ(before_.liveHeaps, Counts().liveHeaps);
    }
    LONG LiveBlocks() const { return Counts().liveBlocks - before_.liveBlocks; }

    UtilTestCounts before_{};
};

void Fill(void* block, int size, unsigned char seed) {
    auto* bytes = static_cast<unsigned char*>(block);
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(seed + i);
}

bool HasFill(const void* block, int size, unsigned char seed) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (int i = 0; i < size; ++i)
        if (bytes[i] != static_cast<unsigned char>(seed + i)) return false;
    return true;
}

TEST_F(PrivateHeap, StartupOpensOneJobWithOneHeap) {
    EXPECT_EQ(before_.openJobs + 1, Counts().openJobs);
    EXPECT_EQ(before_.liveHeaps + 1, Counts().liveHeaps);
    EXPECT_EQ(&rv::MyGetMem, rv::GetMemoryManager()->GetMem);
}

TEST_F(PrivateHeap, GetMemAndFreeMemUseTheHeap) {
    void* block = rv::MyGetMem(100);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(1, LiveBlocks());
    Fill(block, 100, 7);
    EXPECT_EQ(0, rv::MyFreeMem(block));
    EXPECT_EQ(0, LiveBlocks());
}

TEST_F(PrivateHeap, ReallocNeverShrinksAndKeepsContents) {
    void* block = rv::MyGetMem(64);
    ASSERT_NE(nullptr, block);
    Fill(block, 64, 1);
    for (INT32 size : {64, 63, 1, 0, -5}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(block, rv::MyReallocMem(block, size));
        EXPECT_TRUE(HasFill(block, 64, 1));
    }
    void* grown = rv::MyReallocMem(block, 4096);
    ASSERT_NE(nullptr, grown);
    EXPECT_TRUE(HasFill(grown, 64, 1));
    EXPECT_EQ(1, LiveBlocks()) << "the old block is freed when the block moves";
    rv::MyFreeMem(grown);
}

// Plain allocations ask the utility library for object blocks (flags 1),
// every allocation of a resize for zero-filled object blocks (flags 5).
TEST_F(PrivateHeap, AllocationFlagsFollowTheEntryPoint) {
    void* block = rv::MyGetMem(16);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(1u, UtilTestLatestAllocFlags()) << "MyGetMem";
    void* grown = rv::MyReallocMem(block, 64);
    ASSERT_NE(nullptr, grown);
    EXPECT_EQ(5u, UtilTestLatestAllocFlags()) << "MyReallocMem growing";
    rv::MyFreeMem(grown);
    void* fresh = rv::MyReallocMem(nullptr, 8);
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(5u, UtilTestLatestAllocFlags()) << "MyReallocMem of null";
    rv::MyFreeMem(fresh);
    void* front = rv::AllocBlock(40, 16);
    ASSERT_NE(nullptr, front);
    EXPECT_EQ(1u, UtilTestLatestAllocFlags()) << "the front end";
    rv::FreeBlock(front);
}

TEST_F(PrivateHeap, ReallocOfNullAllocates) {
    void* block = rv::MyReallocMem(nullptr, 32);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(1, LiveBlocks());
    rv::MyFreeMem(block);
}

TEST_F(PrivateHeap, FailedGrowthLeavesTheOldBlockIntact) {
    void* block = rv::MyGetMem(16);
    ASSERT_NE(nullptr, block);
    Fill(block, 16, 9);
    {
        rvtest::FailAllocation failNext(1);
        EXPECT_EQ(nullptr, rv::MyReallocMem(block, 1 << 20));
        EXPECT_TRUE(failNext.Fired());
    }
    EXPECT_TRUE(HasFill(block, 16, 9));
    EXPECT_EQ(1, LiveBlocks());
    rv::MyFreeMem(block);
}

TEST_F(PrivateHeap, FrontEndBlocksGoBackToTheAllocatorThatMadeThem) {
    rv::DonePrivateHeap();
    void* early = rv::AllocBlock(40, 8);  // the process heap serves it
    ASSERT_NE(nullptr, early);
    rv::InitPrivateHeap();
    const LONG blocksBefore = LiveBlocks();

    void* late = rv::AllocBlock(40, 8);
    ASSERT_NE(nullptr, late);
    EXPECT_EQ(blocksBefore + 1, LiveBlocks());

    rv::FreeBlock(early);  // must not reach the private heap
    EXPECT_EQ(blocksBefore + 1, LiveBlocks());
    rv::FreeBlock(late);
    EXPECT_EQ(blocksBefore, LiveBlocks());
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
}

TEST_F(PrivateHeap, FrontEndHonoursAlignment) {
    for (std::size_t alignment : {1u, 8u, 16u, 32u, 64u, 4096u}) {
        SCOPED_TRACE(alignment);
        void* p = rv::AllocBlock(100, alignment);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % (alignment < 8 ? 8 : alignment));
        std::memset(p, 0xAB, 100);
        rv::FreeBlock(p);
    }
    EXPECT_EQ(0, LiveBlocks());
}

TEST_F(PrivateHeap, FrontEndReportsExhaustionAsNull) {
    {
        rvtest::FailAllocation failNext(1);
        EXPECT_EQ(nullptr, rv::AllocBlock(10, 8));
    }
    EXPECT_EQ(nullptr, rv::AllocBlock(std::size_t(INT32_MAX), 8));
    EXPECT_EQ(nullptr, rv::AllocBlock(SIZE_MAX - 4, 8));
    EXPECT_EQ(0, LiveBlocks());
    rv::FreeBlock(nullptr);
}

// However the utility library aligns its blocks, what the front end hands out
// is aligned as asked and lies wholly inside the heap's block: writing all of
// it leaves the heap's guard bytes behind each block intact.
TEST(PrivateHeapBlockPlacement, FrontEndBlocksFitWhateverTheHeapsAlignment) {
    const LONG brokenBefore = Counts().brokenGuards;
    for (DWORD offset : {0u, 1u, 2u, 4u, 6u}) {
        UtilTestOffsetBlocks(offset);
        rv::InitPrivateHeap();
        UtilTestOffsetBlocks(0);
        ASSERT_TRUE(rv::PrivateHeapInstalled());
        for (std::size_t alignment : {1u, 4u, 8u, 16u, 64u}) {
            for (std::size_t size : {1u, 7u, 8u, 13u, 100u}) {
                void* p = rv::AllocBlock(size, alignment);
                ASSERT_NE(nullptr, p);
                EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % alignment)
                    << "offset " << offset << ", alignment " << alignment << ", size " << size;
                std::memset(p, 0xAB, size);
                rv::FreeBlock(p);
                EXPECT_EQ(brokenBefore, Counts().brokenGuards)
                    << "offset " << offset << ", alignment " << alignment << ", size " << size;
            }
        }
        rv::DonePrivateHeap();
    }
}

// The guard bytes the check above relies on do see an overrun.
TEST(PrivateHeapBlockPlacement, UtilityLibraryGuardSeesAnOverrun) {
    rv::InitPrivateHeap();
    ASSERT_TRUE(rv::PrivateHeapInstalled());
    const LONG brokenBefore = Counts().brokenGuards;
    auto* block = static_cast<unsigned char*>(rv::MyGetMem(10));
    ASSERT_NE(nullptr, block);
    std::memset(block, 0xAB, 11);
    rv::MyFreeMem(block);
    rv::DonePrivateHeap();
    EXPECT_EQ(brokenBefore + 1, Counts().brokenGuards);
}

// When the utility library gives no job or no heap, the allocator in force
// stays and nothing is left open.
TEST(PrivateHeapRefused, KeepsTheProcessHeap) {
    const UtilTestCounts before = Counts();
    for (DWORD refused : {kUtilRefuseJob, kUtilRefuseHeap}) {
        SCOPED_TRACE(refused);
        UtilTestRefuse(refused);
        rv::InitPrivateHeap();
        UtilTestRefuse(0);
        EXPECT_FALSE(rv::PrivateHeapInstalled());
        EXPECT_EQ(before.openJobs, Counts().openJobs);
        EXPECT_EQ(before.liveHeaps, Counts().liveHeaps);

        void* p = rv::AllocBlock(24, 8);
        ASSERT_NE(nullptr, p);
        rv::FreeBlock(p);
        rv::DonePrivateHeap();  // nothing to remove
        EXPECT_EQ(before.openJobs, Counts().openJobs);
    }
}

// The same through the module: loaded without a private heap it still works.
TEST(PrivateHeapRefused, ModuleWorksOnTheProcessHeap) {
    const UtilTestCounts before = Counts();
    UtilTestRefuse(kUtilRefuseHeap);
    rvhost::ExtensionModule module;
    const bool loaded = module.Load(rvtest::BesideExe(rvtest::kModuleFile).c_str());
    UtilTestRefuse(0);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(before.liveHeaps, Counts().liveHeaps);
    {
        HRESULT hr = E_FAIL;
        auto object = module.NewObject(&hr);
        ASSERT_EQ(S_OK, hr);
        Microsoft::WRL::ComPtr<rv::IRvXObject> copy;
        EXPECT_EQ(S_OK, object->Clone(&copy));
        rv::Bstr name;
        EXPECT_EQ(S_OK, copy->GetName(name.Put()));
    }
    EXPECT_EQ(S_OK, module.CanUnloadNow());
    module.Unload();
    EXPECT_EQ(before.openJobs, Counts().openJobs);
}

}  // namespace
