/*
 * Splits a page's width evenly among a number of objects and gives back one object's rectangle, or
 * an error text when a column would be narrower than a pixel.
 */
#include "rvhost/page_layout.h"

namespace rvhost {

namespace {
constexpr int kPageMargin = 16;
}  // namespace

bool ObjectFrame(int pageWidth, int pageHeight, std::size_t index, std::size_t count, RECT* frame,
                 std::wstring* error) {
    if (count == 0) {
        *error = L"no objects to place on the page";
        return false;
    }
    const int margin = pageWidth > 4 * kPageMargin && pageHeight > 4 * kPageMargin ? kPageMargin : 0;
    // 64-bit, as a count may be far beyond the page's width.
    const long long width = (pageWidth - margin * (static_cast<long long>(count) + 1)) / static_cast<long long>(count);
    if (width < 1) {
        *error = L"the page is too narrow for " + std::to_wstring(count) + L" objects";
        return false;
    }
    // On a 640 x 480 page with two objects the width is (640 - 16 * 3) / 2 = 296, so index 1 spans
    // 328 to 624.
    const int left = margin + int(index) * (int(width) + margin);
    *frame = RECT{left, margin, left + int(width), pageHeight - margin};
    return true;
}

}  // namespace rvhost
