// Where rvhost print puts the objects: bands one under the other within
// half-inch margins, or within the printable part where that lies further
// in, an eighth of an inch apart, in device units from the printable corner.
#include <gtest/gtest.h>

#include "rvhost/print_layout.h"

namespace {

using rvhost::PageGeometry;
using rvhost::PrintedFrame;

// Wine's PostScript driver: A4 at 600 dpi, and a sheet whose printable part
// begins further in than the margins and ends short of them.
PageGeometry A4At600() {
    PageGeometry page;
    page.dpiX = page.dpiY = 600;
    page.paper = {4958, 7016};
    page.printableOffset = {150, 150};
    page.printable = {4658, 6716};
    return page;
}
PageGeometry NarrowPrintable() {
    PageGeometry page = A4At600();
    page.printableOffset = {400, 500};
    page.printable = {4000, 6000};
    return page;
}

TEST(PrintLayout, BandsLieWithinTheMarginsAndThePrintablePart) {
    struct Case {
        const char* what;
        PageGeometry page;
        int perPage, slot;
        RECT frame;
    } const cases[] = {
        // Half an inch (300) from each edge of the sheet, less the offset.
        {"one a page", A4At600(), 1, 0, {150, 150, 4508, 6566}},
        // (6416 - 3 gaps of 75) / 4 = 1547 a band.
        {"first of four", A4At600(), 4, 0, {150, 150, 4508, 1697}},
        {"second of four", A4At600(), 4, 1, {150, 1772, 4508, 3319}},
        {"last of four", A4At600(), 4, 3, {150, 5016, 4508, 6563}},
        // The printable part begins inside the margins and ends before them.
        {"printable part within the margins", NarrowPrintable(), 1, 0, {0, 0, 4000, 6000}},
    };
    for (const auto& c : cases) {
        RECT frame{};
        std::wstring error;
        ASSERT_TRUE(PrintedFrame(c.page, c.perPage, c.slot, &frame, &error)) << c.what;
        EXPECT_EQ(c.frame.left, frame.left) << c.what;
        EXPECT_EQ(c.frame.top, frame.top) << c.what;
        EXPECT_EQ(c.frame.right, frame.right) << c.what;
        EXPECT_EQ(c.frame.bottom, frame.bottom) << c.what;
    }
}

TEST(PrintLayout, APageWithoutRoomForTheBandsIsRefused) {
    PageGeometry small = A4At600();
    small.dpiX = small.dpiY = 300;
    small.paper = {600, 600};
    small.printableOffset = {0, 0};
    small.printable = {600, 600};
    struct Case {
        const char* what;
        PageGeometry page;
        int perPage, slot;
    } const cases[] = {
        {"gaps taller than the page", small, 100, 0},
        {"no slot past the last", A4At600(), 4, 4},
        {"margins wider than the sheet", [] {
             PageGeometry page = A4At600();
             page.paper.cx = 500;
             return page;
         }(), 1, 0},
    };
    for (const auto& c : cases) {
        RECT frame{};
        std::wstring error;
        EXPECT_FALSE(PrintedFrame(c.page, c.perPage, c.slot, &frame, &error)) << c.what;
        EXPECT_NE(std::wstring::npos, error.find(L"no room")) << c.what;
    }
}

}  // namespace
