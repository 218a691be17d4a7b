// The generic unique holder: whatever way a value leaves it (destruction,
// move, reset, put, release), each value is closed exactly once, or not at
// all when it was handed out.
#include "common/holders.h"
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Resources that are numbers; closing one records it.
std::vector<int> g_closed;

struct NumberTraits {
    using Type = int;
    static constexpr int kNone = 0;
    static void Close(int n) { g_closed.push_back(n); }
};
using UniqueNumber = rv::UniqueResource<NumberTraits>;

struct LifetimeCase {
    const char* name;
    void (*run)();
    std::vector<int> closed;  // in the order they were closed
};

const LifetimeCase kLifetimes[] = {
    {"destruction closes", [] { UniqueNumber held(1); }, {1}},
    {"an empty holder closes nothing", [] { UniqueNumber held; }, {}},
    {"move construction hands over",
     [] {
         UniqueNumber from(1);
         UniqueNumber to(std::move(from));
         EXPECT_FALSE(from);
         EXPECT_EQ(1, to.Get());
     },
     {1}},
    {"move assignment closes what the target held",
     [] {
         UniqueNumber from(1), to(2);
         to = std::move(from);
         EXPECT_EQ((std::vector<int>{2}), g_closed);
         EXPECT_FALSE(from);
         EXPECT_EQ(1, to.Get());
     },
     {2, 1}},
    {"move assignment to itself keeps the value",
     [] {
         UniqueNumber held(1);
         UniqueNumber& same = held;
         held = std::move(same);
         EXPECT_EQ(1, held.Get());
     },
     {1}},
    {"reset closes the old value and holds the new",
     [] {
         UniqueNumber held(1);
         held.Reset(2);
         EXPECT_EQ(2, held.Get());
     },
     {1, 2}},
    {"reset to nothing closes at once",
     [] {
         UniqueNumber held(1);
         held.Reset();
         EXPECT_EQ((std::vector<int>{1}), g_closed);
         EXPECT_FALSE(held);
     },
     {1}},
    {"put closes what was held before it is written",
     [] {
         UniqueNumber held(1);
         int* out = held.Put();
         EXPECT_EQ(0, *out);
         *out = 3;
     },
     {1, 3}},
    {"release hands the value out unclosed",
     [] {
         UniqueNumber held(1);
         EXPECT_EQ(1, held.Release());
         EXPECT_FALSE(held);
     },
     {}},
};

TEST(UniqueResource, ClosesEachValueOnce) {
    for (const LifetimeCase& c : kLifetimes) {
        SCOPED_TRACE(c.name);
        g_closed.clear();
        c.run();
        EXPECT_EQ(c.closed, g_closed);
    }
}

TEST(Bstr, MovesTheStringItselfAndHandsItOut) {
    rv::Bstr from(L"text");
    const BSTR made = from.Get();
    ASSERT_TRUE(made);
    rv::Bstr to;
    to = std::move(from);
    EXPECT_FALSE(from);
    EXPECT_EQ(made, to.Get());
    EXPECT_EQ(4u, to.Length());
    const BSTR out = to.Detach();
    EXPECT_EQ(made, out);
    EXPECT_FALSE(to);
    SysFreeString(out);
}

}  // namespace
