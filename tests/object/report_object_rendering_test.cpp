// Show as the host calls it on a report object: the rectangle remembered on
// every call, nothing drawn without content, the placeholder text in the
// host's font and margin (drawn, clipped, or left out), the content paths,
// other destinations, and the graphics mode restored on every path.
#include "object/report_object.h"

#include "object/ole_object_drawing.h"
#include "object/rendering_support.h"

namespace {

using namespace rendertest;
using rv::RvXOleContainerObject;
using rendertest::ReportObject;
using rvhost::HostCall;
using rvhost::HostEngine;
using rvhost::HostInterface;
using rvtest::DibCanvas;

using rv::kDestinationContent;
using rv::kDestinationPlaceholder;
using rv::kDestinationPrintedContent;
// Larger than the placeholder frames, which reach 220 to the right and 118 down, so text that
// spills out of its frame still lands on the canvas and is noticed.
constexpr int kCanvasSide = 240;
constexpr INT32 kJob = 3;

// A font unlike the device context's own, so that text in it shows whose it is.
rv::UniqueFont HostFont() {
    LOGFONTW font{};
    // A negative height asks for a character height of 28 rather than a cell height.
    font.lfHeight = -28;
    font.lfWeight = FW_BOLD;
    font.lfItalic = TRUE;
    wcscpy(font.lfFaceName, L"Tahoma");
    return rv::UniqueFont(CreateFontIndirectW(&font));
}

// The placeholder text as the host expects to see it: written by hand in
// `font` at `origin`, clipped to `frame`, on a canvas prepared like the one
// under test.
void DrawReference(DibCanvas& canvas, HGDIOBJ font, POINT origin, const RECT& frame) {
    // Puts the font and the alignment back when the function returns, so the caller's canvas keeps
    // only the pixels.
    rv::SavedDC saved(canvas.Dc());
    if (font) SelectObject(canvas.Dc(), font);
    SetTextAlign(canvas.Dc(), TA_LEFT | TA_TOP);
    // The origin is the text's top left corner because of the alignment set above. 11 is the
    // number of characters drawn and has to follow kPlaceholderText if that text changes.
    ExtTextOutW(canvas.Dc(), origin.x, origin.y, ETO_CLIPPED, &frame, rv::kPlaceholderText, 11, nullptr);
}

// Walks the size of `a`, so `b` must be at least as large; the canvases compared here are both
// kCanvasSide square.
bool SamePixels(const DibCanvas& a, const DibCanvas& b) {
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// With an opaque background the text's cells are painted as well as its strokes, so a comparison
// also catches a wrong cell size. The canvas under test and the reference must both go through
// here, or their pixels differ for no fault of Show.
void PrepareColours(HDC dc) {
    SetTextColor(dc, RGB(0, 0, 160));
    SetBkColor(dc, RGB(255, 255, 200));
    SetBkMode(dc, OPAQUE);
}

// A host that offers every interface it has.
ComPtr<HostEngine> FullHost() {
    // Tests start from the full set and then withdraw a single interface with Offer(..., false),
    // so a change in the result comes from that interface alone.
    auto engine = HostEngine::Create();
    engine->OfferAll();
    return engine;
}

// Binds `object` to `engine` and gives it content to show.
::testing::AssertionResult BindWithContent(ReportObject& object, HostEngine* engine) {
    // Answers an assertion result instead of asserting itself, so that the calling test can stop
    // with ASSERT_TRUE and show the HRESULT of a failed SetRVJob.
    if (!object) return ::testing::AssertionFailure() << "no report object";
    const HRESULT hr = object->SetRVJob(kJob, engine);
    if (hr != S_OK) return ::testing::AssertionFailure() << "SetRVJob answered 0x" << std::hex << hr;
    object->SetContentProvided(true);
    return ::testing::AssertionSuccess();
}

using ReportObjectShow = OleTest;

TEST_F(ReportObjectShow, WithoutContentNothingIsDrawnAndTheRectangleIsKept) {
    // One engine serves all five rounds, so the zero query counts after the loop hold for each
    // destination. The object is new in each round, so a rectangle kept from an earlier Show
    // cannot satisfy the check.
    auto engine = FullHost();
    for (INT32 destination : {kDestinationPlaceholder, kDestinationContent, kDestinationPrintedContent, 5, -1}) {
        SCOPED_TRACE(testing::Message() << "destination " << destination);
        ReportObject object;
        ASSERT_TRUE(object);
        ASSERT_EQ(S_OK, object->SetRVJob(kJob, engine.Get()));
        DibCanvas canvas(kCanvasSide, kCanvasSide);
        const RECT frame{10, 20, 110, 70};
        EXPECT_EQ(S_OK, object.Show(canvas.Dc(), &frame, destination));
        EXPECT_TRUE(SameRect(frame, object->Workspace()));
        EXPECT_TRUE(SameRect({0, 0, 0, 0}, DrawnArea(canvas)));
        EXPECT_EQ(S_OK, object->PrintWaiting());
    }
    EXPECT_EQ(0, engine->Queries(HostInterface::Font));
    EXPECT_EQ(0, engine->Queries(HostInterface::CoordinatePackage));
}

TEST_F(ReportObjectShow, ANullRectangleIsRefused) {
    ReportObject object;
    ASSERT_TRUE(object);
    object->SetContentProvided(true);
    DibCanvas canvas(20, 20);
    const RECT frame{1, 2, 3, 4};
    // Gives the object a rectangle to remember first. The refused calls below must leave {1, 2, 3,
    // 4} in place, which shows that the null check comes before the rectangle is stored.
    ASSERT_EQ(S_OK, object.Show(canvas.Dc(), &frame, 5));
    for (INT32 destination : {kDestinationPlaceholder, kDestinationContent, kDestinationPrintedContent}) {
        EXPECT_EQ(E_POINTER, object.Show(canvas.Dc(), nullptr, destination));
        EXPECT_TRUE(SameRect(frame, object->Workspace()));
    }
}

struct PlaceholderCase {
    const char* what;
    RECT frame;
    INT32 margin;
    bool coordinates;  // the host offers its coordinate package
};

// The frames 12 and 18 units high are lower than the font's 28, so the text must be cut there. The
// last case repeats the margin of 7 without the coordinate package, and the text then belongs at
// the bare corner.
constexpr PlaceholderCase kPlaceholderCases[] = {
    {"at the frame's corner", {20, 30, 220, 90}, 0, true},
    {"moved by the host's margin", {20, 30, 220, 90}, 7, true},
    {"clipped to a small frame", {20, 30, 70, 42}, 0, true},
    {"clipped, with a margin", {40, 100, 90, 118}, 4, true},
    {"no coordinate package: no margin", {20, 30, 220, 90}, 7, false},
};

TEST_F(ReportObjectShow, ThePlaceholderIsTheTextInTheHostsFontClippedToTheFrame) {
    rv::UniqueFont font = HostFont();
    ASSERT_TRUE(font);
    for (const auto& c : kPlaceholderCases) {
        SCOPED_TRACE(c.what);
        auto engine = FullHost();
        engine->Offer(HostInterface::CoordinatePackage, c.coordinates);
        engine->UseFont(static_cast<HFONT>(font.Get()));
        engine->UseMargin(c.margin);
        ReportObject object;
        ASSERT_TRUE(BindWithContent(object, engine.Get()));

        DibCanvas canvas(kCanvasSide, kCanvasSide);
        PrepareColours(canvas.Dc());
        // An alignment that would put the text elsewhere: Show has to set its own to match the
        // reference, and has to restore this one afterwards.
        SetTextAlign(canvas.Dc(), TA_RIGHT | TA_BASELINE);
        const HGDIOBJ fontBefore = GetCurrentObject(canvas.Dc(), OBJ_FONT);
        EXPECT_EQ(S_FALSE, object.Show(canvas.Dc(), &c.frame, kDestinationPlaceholder));
        EXPECT_EQ(UINT(TA_RIGHT | TA_BASELINE), GetTextAlign(canvas.Dc()));
        EXPECT_EQ(fontBefore, GetCurrentObject(canvas.Dc(), OBJ_FONT));

        DibCanvas reference(kCanvasSide, kCanvasSide);
        PrepareColours(reference.Dc());
        // For the frame at {20, 30} with a margin of 7 the text starts at {27, 37}; without the
        // coordinate package it starts at {20, 30}.
        const INT32 margin = c.coordinates ? c.margin : 0;
        DrawReference(reference, font.Get(), {c.frame.left + margin, c.frame.top + margin}, c.frame);
        EXPECT_TRUE(SamePixels(reference, canvas));
        // Two blank canvases would also compare equal, so the drawn area must not be empty.
        const RECT drawn = DrawnArea(canvas);
        EXPECT_FALSE(IsRectEmpty(&drawn));
        EXPECT_TRUE(Inside(drawn, c.frame));

        // One select matched by one deselect: the host's font is given back after drawing. The
        // margin is converted once, and not at all when the host has no coordinate package.
        EXPECT_EQ(1, engine->Calls(HostCall::FontSetDefault));
        EXPECT_EQ(1, engine->Calls(HostCall::FontSelect));
        EXPECT_EQ(1, engine->Calls(HostCall::FontDeselect));
        EXPECT_EQ(c.coordinates ? 1 : 0, engine->Calls(HostCall::ScalarSCMToUnit));
        EXPECT_EQ(S_OK, object->PrintWaiting()) << "the print state is not touched";
        // Picks the second case for the first picture, and the third, the one frame whose right
        // edge is 70, for the other.
        if (c.margin == 7 && c.coordinates) SaveForLooking(canvas, L"placeholder");
        if (c.frame.right == 70) SaveForLooking(canvas, L"placeholder_clipped");
    }
}

// Any nonzero placement, negative ones too, leaves the text out before the host is asked for its
// font. With placement 0 the font is asked for once and withheld, and the margin is then not
// converted either.
TEST_F(ReportObjectShow, ThePlaceholderIsLeftOutForAPlacementOrWithoutTheHostsFont) {
    struct Case {
        const char* what;
        INT32 placement;
        bool font;
    };
    for (const Case& c : {Case{"placement set", 1, true}, Case{"placement -1", -1, true}, Case{"no font", 0, false}}) {
        SCOPED_TRACE(c.what);
        auto engine = FullHost();
        engine->Offer(HostInterface::Font, c.font);
        ReportObject object;
        ASSERT_TRUE(object);
        ASSERT_EQ(S_OK, object->SetRVJob(kJob, engine.Get()));
        ASSERT_EQ(S_OK, object->SetOption(rv::RvOption::Placement, c.placement));
        object->SetContentProvided(true);
        DibCanvas canvas(kCanvasSide, kCanvasSide);
        const RECT frame{20, 30, 220, 90};
        // The answer is the same S_FALSE as when the text is drawn, so it does not tell the two
        // apart; the blank canvas does.
        EXPECT_EQ(S_FALSE, object.Show(canvas.Dc(), &frame, kDestinationPlaceholder));
        EXPECT_TRUE(SameRect({0, 0, 0, 0}, DrawnArea(canvas)));
        EXPECT_TRUE(SameRect(frame, object->Workspace()));
        EXPECT_EQ(c.placement ? 0 : 1, engine->Queries(HostInterface::Font));
        EXPECT_EQ(0, engine->Calls(HostCall::FontSelect));
        EXPECT_EQ(0, engine->Calls(HostCall::ScalarSCMToUnit));
    }
}

TEST_F(ReportObjectShow, OtherDestinationsDrawNothing) {
    auto engine = FullHost();
    ReportObject object;
    ASSERT_TRUE(BindWithContent(object, engine.Get()));
    for (INT32 destination : {3, 5, -1, 1000}) {
        DibCanvas canvas(kCanvasSide, kCanvasSide);
        // The destination doubles as the left edge, so each round has a different rectangle to
        // remember. For 1000 the left edge lies beyond the right edge at 100, and the rectangle
        // must be kept as given, not put in order.
        const RECT frame{destination, 0, 100, 100};
        EXPECT_EQ(S_OK, object.Show(canvas.Dc(), &frame, destination)) << destination;
        EXPECT_TRUE(SameRect({0, 0, 0, 0}, DrawnArea(canvas)));
        EXPECT_TRUE(SameRect(frame, object->Workspace()));
        EXPECT_EQ(S_OK, object->PrintWaiting());
    }
    EXPECT_EQ(0, engine->Queries(HostInterface::Font));
}

// No host is bound here, so these paths must cope without one. With content set but no object
// inside, Show answers S_FALSE, where an object without content answers S_OK.
TEST_F(ReportObjectShow, AContainerWithoutAnObjectDrawsNothingAndKeepsThePrintState) {
    ReportObject object;
    ASSERT_TRUE(object);
    object->SetContentProvided(true);
    for (INT32 destination : {kDestinationContent, kDestinationPrintedContent}) {
        DibCanvas canvas(kCanvasSide, kCanvasSide);
        const RECT frame{0, 0, 100, 100};
        EXPECT_EQ(S_FALSE, object.Show(canvas.Dc(), &frame, destination));
        EXPECT_TRUE(SameRect({0, 0, 0, 0}, DrawnArea(canvas)));
        EXPECT_EQ(S_OK, object->PrintWaiting());
        EXPECT_EQ(S_FALSE, object->PrintFinished());
    }
}

TEST_F(ReportObjectShow, TheGraphicsModeComesBackOnEveryPath) {
    rv::UniqueFont font = HostFont();
    struct Path {
        const char* what;
        bool content;
        INT32 placement;
        bool hostFont;
        INT32 destination;
        bool nullFrame;
    };
    const Path paths[] = {
        {"no content", false, 0, true, kDestinationContent, false},
        {"placeholder", true, 0, true, kDestinationPlaceholder, false},
        {"placeholder left out for a placement", true, 1, true, kDestinationPlaceholder, false},
        {"placeholder without the host's font", true, 0, false, kDestinationPlaceholder, false},
        {"content without an object", true, 0, true, kDestinationContent, false},
        {"printed content without an object", true, 0, true, kDestinationPrintedContent, false},
        {"another destination", true, 0, true, 7, false},
        {"no rectangle", true, 0, true, kDestinationContent, true},
    };
    for (const Path& p : paths) {
        // Eight paths in two modes make 16 runs. Both modes are needed: a Show that left the
        // context in one fixed mode would pass for that mode and fail for the other.
        for (int mode : {GM_COMPATIBLE, GM_ADVANCED}) {
            SCOPED_TRACE(testing::Message() << p.what << ", mode " << mode);
            auto engine = FullHost();
            engine->Offer(HostInterface::Font, p.hostFont);
            engine->UseFont(static_cast<HFONT>(font.Get()));
            ReportObject object;
            ASSERT_TRUE(object);
            ASSERT_EQ(S_OK, object->SetRVJob(kJob, engine.Get()));
            ASSERT_EQ(S_OK, object->SetOption(rv::RvOption::Placement, p.placement));
            object->SetContentProvided(p.content);
            DibCanvas canvas(kCanvasSide, kCanvasSide);
            ASSERT_NE(0, SetGraphicsMode(canvas.Dc(), mode));
            const RECT frame{0, 0, 200, 100};
            // The answer is ignored because it differs between the paths (S_OK, S_FALSE or
            // E_POINTER); the tests above check it.
            object.Show(canvas.Dc(), p.nullFrame ? nullptr : &frame, p.destination);
            // GDI refuses to go back to GM_COMPATIBLE while a world transform other than identity
            // is set, so a path that sets one has to undo it before it restores the mode.
            EXPECT_EQ(mode, GetGraphicsMode(canvas.Dc()));
        }
    }
}

// A null device context gives the same answers as a real one on these paths, and the rectangle is
// still remembered.
TEST_F(ReportObjectShow, ANullDeviceContextIsAnsweredWithoutDrawing) {
    auto engine = FullHost();
    ReportObject object;
    ASSERT_TRUE(BindWithContent(object, engine.Get()));
    const RECT frame{0, 0, 100, 100};
    EXPECT_EQ(S_FALSE, object.Show(nullptr, &frame, kDestinationPlaceholder));
    EXPECT_EQ(S_FALSE, object.Show(nullptr, &frame, kDestinationContent));
    EXPECT_EQ(S_OK, object.Show(nullptr, &frame, 5));
    EXPECT_TRUE(SameRect(frame, object->Workspace()));
}

TEST_F(ReportObjectShow, ACopyTakesOverTheRectangle) {
    ReportObject object;
    ASSERT_TRUE(object);
    DibCanvas canvas(20, 20);
    const RECT frame{-5, 6, 70, 80};
    // No content is needed, since Show stores the rectangle before it finds that there is nothing
    // to draw.
    ASSERT_EQ(S_OK, object.Show(canvas.Dc(), &frame, kDestinationContent));
    rv::IRvXObject* copy = nullptr;
    ASSERT_EQ(S_OK, object->Clone(&copy));
    const auto held = rvtest::Adopt(copy);
    // The interface does not offer Workspace, so the cast relies on Clone making an object of the
    // same class as the original.
    EXPECT_TRUE(SameRect(frame, static_cast<RvXOleContainerObject*>(held.Get())->Workspace()));
}

// The same through the module as the host loads it: Show answers (it is no
// stub) and the print-state questions follow it.
class LoadedModuleShow : public rvtest::ModuleTest {};

TEST_F(LoadedModuleShow, AnObjectWithoutContentRecordsNothingButAnswers) {
    HRESULT hr = E_UNEXPECTED;
    auto object = Module().NewObject(&hr);
    ASSERT_EQ(S_OK, hr);
    ASSERT_TRUE(object);
    DibCanvas canvas(kCanvasSide, kCanvasSide);
    // A new device context is in GM_COMPATIBLE, so the other mode is set to make a missing restore
    // visible at the end.
    SetGraphicsMode(canvas.Dc(), GM_ADVANCED);
    const RECT frame{10, 20, 110, 70};
    for (INT32 destination : {kDestinationPlaceholder, kDestinationContent, kDestinationPrintedContent, 5})
        EXPECT_EQ(S_OK, object->Show(canvas.Dc(), &frame, 0, nullptr, 0, destination, false)) << destination;
    // The null rectangle is refused even though the object has no content, so that check comes
    // before the one for content.
    EXPECT_EQ(E_POINTER, object->Show(canvas.Dc(), nullptr, 0, nullptr, 0, kDestinationContent, false));
    EXPECT_TRUE(SameRect({0, 0, 0, 0}, DrawnArea(canvas)));
    EXPECT_EQ(GM_ADVANCED, GetGraphicsMode(canvas.Dc()));
    EXPECT_EQ(S_OK, object->PrintWaiting());
    EXPECT_EQ(S_FALSE, object->PrintFinished());
}

}  // namespace
