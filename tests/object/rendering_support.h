// What the rendering tests share: OLE started for the test program, pictures
// made in memory as CF_DIB, OLE objects holding them that no one here wrote
// (ole32's default handler drawing from its presentation cache), the drawn
// area of a canvas read back from its pixels, and PNGs written into the build
// tree for looking at.
#pragma once

#include <gtest/gtest.h>
#include <ole2.h>
#include <wrl/client.h>

#include <functional>
#include <optional>
#include <string>

#include "common/holders.h"
#include "object/report_object.h"
#include "support/dib_canvas.h"
#include "support/packed_dib.h"
#include "support/test_support.h"

namespace rendertest {

using Microsoft::WRL::ComPtr;

using rv::UniqueGlobal;

// OLE started on the test program's thread for the whole suite.
class OleTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        s_ole.emplace();
        ASSERT_EQ(S_OK, s_ole->Result());
    }
    static void TearDownTestSuite() { s_ole.reset(); }

private:
    static inline std::optional<rvtest::ScopedOleInitialization> s_ole;
};

using rvtest::DibPixel;
using rvtest::MakeDib;

// Four coloured quadrants, the orientation of a picture at a glance.
inline constexpr COLORREF kTopLeft = RGB(255, 0, 0), kTopRight = RGB(0, 255, 0), kBottomLeft = RGB(0, 0, 255),
                          kBottomRight = RGB(255, 255, 0);
COLORREF Quadrant(int x, int y, int width, int height);

// A stored OLE object of a class that is registered nowhere, whose only
// presentation is `dib` in its cache: made, saved with OleSave into a storage
// in memory and loaded back with OleLoad, as a project holds an object whose
// server is gone. Null on failure (the failing step is reported).
ComPtr<IOleObject> StoredPicture(HGLOBAL dib);

// A stored picture of four quadrants, kSquarePictureSide pixels square, so
// that its extent has equal sides. Null on failure.
inline constexpr int kSquarePictureSide = 60;
ComPtr<IOleObject> SquarePicture();

// Where the square picture lands in a frame, fitted or stretched, in pixels
// of a canvas of kLayoutCanvasSide pixels square.
struct SquareLayout {
    const char* what;
    RECT frame;
    bool fit;
    RECT drawn;
};
inline constexpr int kLayoutCanvasSide = 240;
inline constexpr SquareLayout kSquareLayouts[] = {
    {"wide frame: height decides", {0, 0, 200, 100}, true, {50, 0, 150, 100}},
    {"tall frame: width decides", {0, 0, 100, 200}, true, {0, 50, 100, 150}},
    {"equal ratios", {0, 0, 100, 100}, true, {0, 0, 100, 100}},
    {"difference of 5 centres by 2", {0, 0, 105, 100}, true, {2, 0, 102, 100}},
    {"away from the origin, odd difference centres to even", {10, 10, 115, 110}, true, {12, 10, 112, 110}},
    {"difference of 7 centres by 4", {0, 0, 107, 100}, true, {4, 0, 104, 100}},
    {"not fitted: the whole frame", {0, 0, 200, 100}, false, {0, 0, 200, 100}},
    {"not fitted, tall", {20, 30, 60, 230}, false, {20, 30, 60, 230}},
};

// The square picture's quadrants, each a little inside its corner of `area`.
::testing::AssertionResult ShowsQuadrantsIn(const rvtest::DibCanvas& canvas, const RECT& area);

// The smallest rectangle holding every pixel of `canvas` that is not
// `background`; empty (0,0,0,0) when there is none.
RECT DrawnArea(const rvtest::DibCanvas& canvas, COLORREF background = RGB(255, 255, 255));

// The two rectangles are the same; the failure shows both.
::testing::AssertionResult SameRect(const RECT& expected, const RECT& got);

// Writes `canvas` as `name`.png into the build tree's "rendering" folder
// beside the test programs, and answers its path.
std::wstring SaveForLooking(const rvtest::DibCanvas& canvas, const wchar_t* name);

// Writes a DIB made by MakeDib as a .bmp file.
bool WriteBmpFile(HGLOBAL dib, const std::wstring& path);

// A report object made in this program, so that its state can be set and read.
class ReportObject {
public:
    ReportObject()
        : m_object(rvtest::Adopt(static_cast<rv::RvXOleContainerObject*>(rv::RvXOleContainerObject::CreateNew()))) {}
    rv::RvXOleContainerObject* operator->() const { return m_object.Get(); }
    explicit operator bool() const { return bool(m_object); }

    HRESULT Show(HDC dc, const RECT* frame, INT32 destination) {
        return m_object->Show(dc, frame, 0, nullptr, 0, destination, false);
    }

private:
    ComPtr<rv::RvXOleContainerObject> m_object;
};

}  // namespace rendertest
