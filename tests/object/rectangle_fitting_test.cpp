// The arithmetic that places content in the host's frame: fitted and centred
// with halves rounded to even, stretched, and the frames of a mapping mode
// whose y axis points up, negative extents and frames with a zero side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <climits>
#include <cstdlib>

#include "object/rectangle_fitting.h"

namespace {

using rv::FitContentInFrame;
using rv::RoundHalfEven;

struct FitCase {
    const char* what;
    RECT frame;
    SIZE extent;
    bool fit;
    RECT target;
};

constexpr FitCase kFitCases[] = {
    // The layouts the host relies on.
    {"wide frame: height decides", {0, 0, 200, 100}, {1000, 1000}, true, {50, 0, 150, 100}},
    {"tall frame: width decides", {0, 0, 100, 200}, {1000, 1000}, true, {0, 50, 100, 150}},
    {"equal ratios: width decides", {0, 0, 300, 100}, {3000, 1000}, true, {0, 0, 300, 100}},
    {"not fitted: the whole frame", {0, 0, 200, 100}, {1000, 1000}, false, {0, 0, 200, 100}},
    {"zero extent width: stretched", {0, 0, 200, 100}, {0, 1000}, true, {0, 0, 200, 100}},
    {"zero extent height: stretched", {0, 0, 200, 100}, {1000, 0}, true, {0, 0, 200, 100}},
    {"frame away from the origin", {10, 20, 210, 120}, {1000, 1000}, true, {60, 20, 160, 120}},
    // Halves go to the even neighbour: an offset of 5/2 is 2, of 7/2 is 4 ...
    {"difference 5 centres by 2", {0, 0, 105, 100}, {1000, 1000}, true, {2, 0, 102, 100}},
    {"difference 7 centres by 4", {0, 0, 107, 100}, {1000, 1000}, true, {4, 0, 104, 100}},
    {"difference 5 vertically", {0, 0, 100, 105}, {1000, 1000}, true, {0, 2, 100, 102}},
    // ... and so does a scaled size: 2.5 is 2, 3.5 is 4.
    {"scaled height 2.5 is 2", {0, 0, 5, 100}, {2, 1}, true, {0, 49, 5, 51}},
    {"scaled height 3.5 is 4", {0, 0, 1, 100}, {2, 7}, true, {0, 48, 1, 52}},
    // A y axis pointing up (Bottom above Top) and negative extents: the same
    // sizes, in the frame's own directions.
    {"y axis up", {0, 100, 200, 0}, {1000, 1000}, true, {50, 100, 150, 0}},
    {"y axis up, tall", {0, 200, 100, 0}, {1000, 1000}, true, {0, 150, 100, 50}},
    {"y axis up, not fitted", {0, 100, 200, 0}, {1000, 1000}, false, {0, 100, 200, 0}},
    {"x axis left", {200, 0, 0, 100}, {1000, 1000}, true, {150, 0, 50, 100}},
    {"negative extent height", {0, 0, 200, 100}, {1000, -1000}, true, {50, 0, 150, 100}},
    {"negative extent sides", {0, 0, 100, 200}, {-1000, -1000}, true, {0, 50, 100, 150}},
    {"y axis up, negative extent", {0, 100, 200, 0}, {1000, -1000}, true, {50, 100, 150, 0}},
    {"y axis up, odd difference", {0, 100, 105, 0}, {1000, 1000}, true, {2, 100, 102, 0}},
    // Zero sides: an empty target at the frame's centre, no fault.
    {"zero width", {0, 0, 0, 100}, {1000, 1000}, true, {0, 50, 0, 50}},
    {"zero height", {0, 0, 200, 0}, {1000, 1000}, true, {100, 0, 100, 0}},
    {"empty frame", {7, 9, 7, 9}, {1000, 1000}, true, {7, 9, 7, 9}},
    {"zero height, not fitted", {0, 0, 200, 0}, {1000, 1000}, false, {0, 0, 200, 0}},
    // The widest frame 32 bits can give.
    {"widest frame", {INT_MIN, 0, INT_MAX, 100}, {1, 1}, true, {-50, 0, 50, 100}},
};

TEST(FrameFitting, PlacesContentAsTheTableSays) {
    for (const auto& c : kFitCases) {
        SCOPED_TRACE(c.what);
        const RECT got = FitContentInFrame(c.frame, c.extent, c.fit);
        EXPECT_EQ(c.target.left, got.left);
        EXPECT_EQ(c.target.top, got.top);
        EXPECT_EQ(c.target.right, got.right);
        EXPECT_EQ(c.target.bottom, got.bottom);
    }
}

TEST(FrameFitting, KeepsTheContentInsideTheFrame) {
    // Every frame orientation and extent sign, fitted: the target never
    // leaves the frame and keeps the content's ratio to within a pixel.
    const RECT frames[] = {{0, 0, 301, 97}, {0, 97, 301, 0}, {301, 0, 0, 97}, {301, 97, 0, 0}};
    const SIZE extents[] = {{2540, 1270}, {-2540, 1270}, {2540, -1270}, {-2540, -1270}, {100, 900}};
    for (const RECT& frame : frames) {
        for (const SIZE& extent : extents) {
            const RECT got = FitContentInFrame(frame, extent, true);
            const LONG minX = std::min(frame.left, frame.right), maxX = std::max(frame.left, frame.right);
            const LONG minY = std::min(frame.top, frame.bottom), maxY = std::max(frame.top, frame.bottom);
            for (LONG x : {got.left, got.right}) EXPECT_TRUE(x >= minX && x <= maxX) << x;
            for (LONG y : {got.top, got.bottom}) EXPECT_TRUE(y >= minY && y <= maxY) << y;
            EXPECT_EQ(frame.right < frame.left, got.right < got.left) << "x direction kept";
            EXPECT_EQ(frame.bottom < frame.top, got.bottom < got.top) << "y direction kept";
            const double ratio = double(std::abs(extent.cx)) / std::abs(extent.cy);
            const double width = std::abs(got.right - got.left), height = std::abs(got.bottom - got.top);
            EXPECT_NEAR(ratio * height, width, ratio + 1);
        }
    }
}

struct RoundCase {
    double value;
    double rounded;
};

constexpr RoundCase kRoundCases[] = {
    {0.5, 0},   {1.5, 2},     {2.5, 2},   {3.5, 4},        {-0.5, 0},      {-1.5, -2},
    {-2.5, -2}, {2.4999, 2},  {2.5001, 3}, {-2.5001, -3},  {7.0, 7},       {1e9 + 0.5, 1e9},
};

TEST(FrameFitting, RoundsHalvesToEvenInEveryRoundingMode) {
    // The host may leave the floating-point unit in any rounding mode.
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(0, std::fesetround(mode));
        for (const auto& c : kRoundCases) EXPECT_EQ(c.rounded, RoundHalfEven(c.value)) << c.value << " mode " << mode;
        const RECT got = FitContentInFrame({0, 0, 107, 100}, {1000, 1000}, true);
        EXPECT_EQ(4, got.left) << "mode " << mode;
    }
    std::fesetround(FE_TONEAREST);
}

}  // namespace
