#include "rvhost/print_layout.h"

#include <algorithm>

namespace rvhost {

namespace {
// In parts of an inch.
constexpr int kMarginPerInch = 2;
constexpr int kGapPerInch = 8;
}  // namespace

bool PrintedFrame(const PageGeometry& page, int perPage, int slot, RECT* frame, std::wstring* error) {
    // The part of the sheet within the margins, in the sheet's own pixels,
    // then within what the device prints, in device units.
    const int marginX = page.dpiX / kMarginPerInch, marginY = page.dpiY / kMarginPerInch;
    const LONG left = std::max<LONG>(marginX, page.printableOffset.x) - page.printableOffset.x;
    const LONG top = std::max<LONG>(marginY, page.printableOffset.y) - page.printableOffset.y;
    const LONG right = std::min<LONG>(page.paper.cx - marginX, page.printableOffset.x + page.printable.cx) -
                       page.printableOffset.x;
    const LONG bottom = std::min<LONG>(page.paper.cy - marginY, page.printableOffset.y + page.printable.cy) -
                        page.printableOffset.y;
    const LONG gap = page.dpiY / kGapPerInch;
    const long long bandHeight = perPage > 0 ? (bottom - top - gap * (perPage - 1LL)) / perPage : 0;
    if (right - left < 1 || bandHeight < 1 || slot < 0 || slot >= perPage) {
        *error = L"the page has no room for " + std::to_wstring(perPage) + L" objects";
        return false;
    }
    const LONG bandTop = top + LONG(slot * (bandHeight + gap));
    *frame = RECT{left, bandTop, right, bandTop + LONG(bandHeight)};
    return true;
}

}  // namespace rvhost
