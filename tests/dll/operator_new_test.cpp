// The module's operator new and delete, linked into this program: every form
// of new hands out blocks aligned as the compiler assumes, and every form of
// delete gives them back to the allocator that made them.
#include "dll/private_heap.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "support/test_support.h"

namespace {

bool AlignedTo(const void* p, std::size_t alignment) {
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

constexpr std::size_t kDefault = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
constexpr std::size_t kSizes[] = {1, 3, 7, 8, 9, 15, 16, 17, 24, 31, 33, 100, 1000, 4095};

TEST(OperatorNew, PlainFormsGiveTheDefaultAlignment) {
    // Many blocks alive at once, so that the heap cannot hand back the same
    // well-placed address every time.
    std::unique_ptr<char[]> blocks[std::size(kSizes) * 4];
    std::size_t n = 0;
    for (std::size_t size : kSizes) {
        SCOPED_TRACE(size);
        void* single = ::operator new(size);
        void* array = ::operator new[](size);
        void* quiet = ::operator new(size, std::nothrow);
        void* quietArray = ::operator new[](size, std::nothrow);
        for (void* p : {single, array, quiet, quietArray}) {
            ASSERT_NE(nullptr, p);
            EXPECT_TRUE(AlignedTo(p, kDefault)) << p;
            std::memset(p, 0xCD, size);
        }
        ::operator delete(single);
        ::operator delete[](array);
        ::operator delete(quiet, std::nothrow);
        ::operator delete[](quietArray, std::nothrow);
        blocks[n++].reset(new char[size]);
        EXPECT_TRUE(AlignedTo(blocks[n - 1].get(), kDefault));
    }
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
}

struct alignas(64) CacheLine {
    unsigned char bytes[64];
};

TEST(OperatorNew, AlignedFormsGiveTheAskedAlignment) {
    for (std::size_t alignment : {32u, 64u, 256u, 4096u}) {
        SCOPED_TRACE(alignment);
        const auto al = std::align_val_t(alignment);
        void* single = ::operator new(100, al);
        void* array = ::operator new[](100, al);
        void* quiet = ::operator new(100, al, std::nothrow);
        void* quietArray = ::operator new[](100, al, std::nothrow);
        for (void* p : {single, array, quiet, quietArray}) {
            ASSERT_NE(nullptr, p);
            EXPECT_TRUE(AlignedTo(p, alignment)) << p;
            std::memset(p, 0xCD, 100);
        }
        ::operator delete(single, al);
        ::operator delete[](array, al);
        ::operator delete(quiet, al, std::nothrow);
        ::operator delete[](quietArray, al, std::nothrow);
    }
    // A new-expression of an over-aligned type picks the aligned form.
    auto line = std::make_unique<CacheLine>();
    EXPECT_TRUE(AlignedTo(line.get(), 64));
    auto lines = std::make_unique<CacheLine[]>(3);
    EXPECT_TRUE(AlignedTo(lines.get(), 64));
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
}

TEST(OperatorNew, ExhaustionThrowsOrAnswersNull) {
    const std::size_t tooLarge = std::size_t(INT32_MAX);
    EXPECT_THROW(::operator delete(::operator new(tooLarge)), std::bad_alloc);
    EXPECT_THROW(::operator delete(::operator new(tooLarge, std::align_val_t(64))), std::bad_alloc);
    EXPECT_EQ(nullptr, ::operator new(tooLarge, std::nothrow));
    EXPECT_EQ(nullptr, ::operator new[](tooLarge, std::align_val_t(64), std::nothrow));
}

// Once the private heap is installed, new and delete reach it.
TEST(OperatorNew, ReachesThePrivateHeapOnceInstalled) {
    const LONG before = rvtest::Counts().liveBlocks;
    rv::InitPrivateHeap();
    const bool installed = rv::PrivateHeapInstalled();
    int* volatile p = new int[10];  // volatile: the pair may not be elided
    const LONG whileHeld = rvtest::Counts().liveBlocks;
    delete[] p;
    const LONG afterDelete = rvtest::Counts().liveBlocks;
    rv::DonePrivateHeap();

    ASSERT_TRUE(installed);
    EXPECT_EQ(before + 1, whileHeld);
    EXPECT_EQ(before, afterDelete);
}

}  // namespace
