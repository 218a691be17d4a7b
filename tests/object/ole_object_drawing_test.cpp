// The drawing of an OLE object into the host's frame, read back from the
// pixels it leaves: the fitting table on a stored picture that ole32 draws
// from its cache, frames of a y-up mapping, the icon fallback and the extent
// rules on small objects of the tests' own, objects without a view, the
// update of linked objects and the device context's alignment.
#include "object/ole_object_drawing.h"

#include "object/rendering_support.h"
#include "support/scripted_ole_object.h"

namespace {

using namespace rendertest;
using rv::DrawOleObject;
using rvtest::DibCanvas;
using rvtest::ObjectScript;
using rvtest::ScriptedOleObject;

constexpr COLORREF kWhite = RGB(255, 255, 255);

// The view interfaces speak in RECTL and SameRect is given RECT here; the two are distinct types
// with the same four members, so they are copied one by one.
RECT AsRect(const RECTL& r) { return {r.left, r.top, r.right, r.bottom}; }

using OleObjectDrawing = OleTest;

// One picture object serves every layout, so a draw that left something behind in the object would
// show up in a later case. The area is read back from the canvas, and the quadrants are checked
// inside it to catch a picture that is cropped or turned although its outline fits.
TEST_F(OleObjectDrawing, AStoredPictureLandsWhereTheFittingTableSays) {
    ComPtr<IOleObject> picture = SquarePicture();
    ASSERT_TRUE(picture);
    for (const auto& c : kSquareLayouts) {
        SCOPED_TRACE(c.what);
        DibCanvas canvas(kLayoutCanvasSide, kLayoutCanvasSide);
        ASSERT_TRUE(canvas.Valid());
        EXPECT_EQ(S_OK, DrawOleObject(canvas.Dc(), picture.Get(), c.frame, c.fit, false));
        const RECT drawn = DrawnArea(canvas);
        EXPECT_TRUE(SameRect(c.drawn, drawn));
        EXPECT_TRUE(ShowsQuadrantsIn(canvas, drawn));
    }
    DibCanvas canvas(240, 240);
    // Only for the saved image: the square picture should sit at 50 to 150 across the 200 by 100
    // frame. The result is not checked here.
    DrawOleObject(canvas.Dc(), picture.Get(), {0, 0, 200, 100}, true, false);
    SaveForLooking(canvas, L"fitted_wide_frame");
}

TEST_F(OleObjectDrawing, AFrameOfAMappingWithTheYAxisUpKeepsThePictureInsideAndUpright) {
    ComPtr<IOleObject> picture = SquarePicture();
    ASSERT_TRUE(picture);
    struct Case {
        const char* what;
        RECT frame;  // logical: y grows upwards, 0 at the canvas's bottom edge
        bool fit;
        RECT drawn;  // pixels
    };
    // A pixel row is 240 minus the logical y. The wide frame runs from y 240 to 140, so it covers
    // rows 0 to 100, and the square picture takes 100 by 100 in its middle, from x 50 to 150. The
    // tall frame covers rows 0 to 200, which puts the square at rows 50 to 150.
    const Case cases[] = {
        {"wide", {0, 240, 200, 140}, true, {50, 0, 150, 100}},
        {"tall", {0, 240, 100, 40}, true, {0, 50, 100, 150}},
        {"stretched", {0, 240, 200, 140}, false, {0, 0, 200, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DibCanvas canvas(240, 240);
        ASSERT_TRUE(canvas.Valid());
        // The mode has to be set first: GDI ignores the window and viewport extents in a fixed
        // mode such as the default MM_TEXT. The extents 1 and -1 flip the y axis, and the viewport
        // origin puts logical 0 at the bottom edge.
        SetMapMode(canvas.Dc(), MM_ANISOTROPIC);
        SetWindowExtEx(canvas.Dc(), 1, -1, nullptr);
        SetViewportExtEx(canvas.Dc(), 1, 1, nullptr);
        SetViewportOrgEx(canvas.Dc(), 0, 240, nullptr);
        EXPECT_EQ(S_OK, DrawOleObject(canvas.Dc(), picture.Get(), c.frame, c.fit, false));
        const RECT drawn = DrawnArea(canvas);
        EXPECT_TRUE(SameRect(c.drawn, drawn));
        EXPECT_TRUE(ShowsQuadrantsIn(canvas, drawn));
        // True for the wide case alone, so one image is written.
        if (c.fit && c.frame.right == 200) SaveForLooking(canvas, L"fitted_y_axis_up");
    }
}

// Zero width, zero height and both at once. Such a frame is no error: the call still answers S_OK,
// and an untouched canvas reads back as the empty rectangle.
TEST_F(OleObjectDrawing, AFrameWithAZeroSideDrawsNothingVisible) {
    ComPtr<IOleObject> picture = SquarePicture();
    ASSERT_TRUE(picture);
    for (const RECT& frame : {RECT{0, 0, 0, 100}, RECT{0, 0, 200, 0}, RECT{5, 5, 5, 5}}) {
        DibCanvas canvas(240, 240);
        EXPECT_EQ(S_OK, DrawOleObject(canvas.Dc(), picture.Get(), frame, true, false));
        EXPECT_TRUE(SameRect({0, 0, 0, 0}, DrawnArea(canvas)));
    }
}

TEST_F(OleObjectDrawing, AnObjectThatCannotDrawItsContentIsDrawnAsItsIcon) {
    auto object = ScriptedOleObject::Create(rvtest::DrawsOnlyAsIcon());
    DibCanvas canvas(240, 240);
    EXPECT_EQ(S_OK, DrawOleObject(canvas.Dc(), object->OleObject().Get(), {0, 0, 200, 100}, true, false));
    EXPECT_EQ(1, object->DrawCalls(DVASPECT_CONTENT));
    EXPECT_EQ(1, object->DrawCalls(DVASPECT_ICON));
    // The icon's own extent, square, decides.
    EXPECT_TRUE(SameRect({50, 0, 150, 100}, DrawnArea(canvas)));
    // The middle of the drawn square, where the icon's blue shows that the icon was painted and
    // not the content.
    EXPECT_EQ(RGB(0, 0, 255), canvas.Pixel(100, 50));
}

// Where each try takes its extent from.
struct ExtentCase {
    const char* what;
    ObjectScript script;
    RECT contentDrawn;  // where the content was asked to draw
    RECT iconDrawn;     // where the icon was, {} when not asked
};

// Both aspects draw in black, so the tests that use this tell the tries apart by their rectangles
// and call counts, not by colour. The view's answer comes before the object's own.
rvtest::AspectScript Aspect(HRESULT draw, HRESULT viewResult, SIZEL view, HRESULT oleResult, SIZEL ole) {
    return {draw, RGB(0, 0, 0), viewResult, view, oleResult, ole};
}

std::vector<ExtentCase> ExtentCases() {
    std::vector<ExtentCase> cases;
    auto add = [&](const char* what, rvtest::AspectScript content, rvtest::AspectScript icon, RECT contentDrawn,
                   RECT iconDrawn) {
        ObjectScript script;
        script.content = content;
        script.icon = icon;
        cases.push_back({what, script, contentDrawn, iconDrawn});
    };
    // Only the proportions matter when fitting into 200 by 200: wide gives 200 by 100 starting at
    // y 50, tall gives 100 by 200 starting at x 50. Giving the two sources different shapes lets
    // the rectangle tell which one was used.
    const SIZEL wide{2000, 1000}, tall{1000, 2000}, square{500, 500}, zero{0, 0};
    // Frame 0,0-200,200 throughout.
    add("the view's extent", Aspect(S_OK, S_OK, wide, S_OK, tall), {}, {0, 50, 200, 150}, {});
    add("the view reports a zero size: the object's", Aspect(S_OK, S_OK, zero, S_OK, tall), {},
        {50, 0, 150, 200}, {});
    add("the view's query fails: the object's", Aspect(S_OK, E_FAIL, wide, S_OK, tall), {}, {50, 0, 150, 200}, {});
    // One zero side is enough to discard the view's answer, even with a usable height beside it.
    add("a zero width from the view: the object's", Aspect(S_OK, S_OK, {0, 700}, S_OK, tall), {},
        {50, 0, 150, 200}, {});
    // With no proportions to keep, the whole frame is filled although fitting was asked for.
    add("no extent anywhere: stretched", Aspect(S_OK, E_FAIL, wide, E_FAIL, tall), {}, {0, 0, 200, 200}, {});
    // The icon is measured afresh: its tall view extent wins over the content's wide one and over
    // its own square object extent, which would have filled the frame.
    add("icon with its own view extent", Aspect(E_FAIL, S_OK, wide, S_OK, wide),
        Aspect(S_OK, S_OK, tall, S_OK, square), {0, 50, 200, 150}, {50, 0, 150, 200});
    // Unlike the content, an icon whose view query fails does not turn to the object's extent. The
    // tall size there is passed over and the wide rectangle of the content is used again.
    add("icon's view query fails: the content's size stays", Aspect(E_FAIL, S_OK, wide, S_OK, wide),
        Aspect(S_OK, E_FAIL, tall, S_OK, tall), {0, 50, 200, 150}, {0, 50, 200, 150});
    // A query that succeeds with a zero size is treated differently from one that fails: here the
    // object's extent for the icon is used.
    add("icon's view reports zero: the icon's object extent", Aspect(E_FAIL, S_OK, wide, S_OK, wide),
        Aspect(S_OK, S_OK, zero, S_OK, tall), {0, 50, 200, 150}, {50, 0, 150, 200});
    return cases;
}

TEST_F(OleObjectDrawing, EachTryTakesItsExtentByTheRules) {
    for (const auto& c : ExtentCases()) {
        SCOPED_TRACE(c.what);
        auto object = ScriptedOleObject::Create(c.script);
        DibCanvas canvas(200, 200);
        EXPECT_EQ(S_OK, DrawOleObject(canvas.Dc(), object->OleObject().Get(), {0, 0, 200, 200}, true, false));
        EXPECT_EQ(1, object->DrawCalls(DVASPECT_CONTENT));
        EXPECT_TRUE(SameRect(c.contentDrawn, AsRect(object->LastDrawBounds(DVASPECT_CONTENT))));
        // An empty rectangle marks the cases without an icon try; each icon rectangle in the table
        // has a right edge above zero.
        const bool iconAsked = c.iconDrawn.right != 0;
        EXPECT_EQ(iconAsked ? 1 : 0, object->DrawCalls(DVASPECT_ICON));
        if (iconAsked) {
            EXPECT_TRUE(SameRect(c.iconDrawn, AsRect(object->LastDrawBounds(DVASPECT_ICON))));
        }
        // What was drawn is where the successful try was asked to draw.
        EXPECT_TRUE(SameRect(iconAsked ? c.iconDrawn : c.contentDrawn, DrawnArea(canvas)));
    }
}

TEST_F(OleObjectDrawing, ObjectsWithoutAView) {
    {
        SCOPED_TRACE("no view at all: nothing drawn, S_FALSE");
        auto object = ScriptedOleObject::Create(rvtest::WithoutViewObject());
        DibCanvas canvas(200, 200);
        EXPECT_EQ(S_FALSE, DrawOleObject(canvas.Dc(), object->OleObject().Get(), {0, 0, 200, 200}, true, true));
        EXPECT_TRUE(SameRect({0, 0, 0, 0}, DrawnArea(canvas)));
        EXPECT_EQ(1, object->UpdateCalls()) << "brought up to date before the view is asked for";
    }
    {
        SCOPED_TRACE("IViewObject alone: drawn with the object's extent");
        ObjectScript script;
        // IViewObject has no GetExtent, which came with IViewObject2, so the wide view size
        // scripted below cannot be asked for and the object's tall extent decides.
        script.view = rvtest::ViewInterfaces::ViewObjectOnly;
        script.content = Aspect(S_OK, S_OK, {2000, 1000}, S_OK, {1000, 2000});
        script.content.colour = RGB(0, 128, 0);
        auto object = ScriptedOleObject::Create(script);
        DibCanvas canvas(200, 200);
        EXPECT_EQ(S_OK, DrawOleObject(canvas.Dc(), object->OleObject().Get(), {0, 0, 200, 200}, true, false));
        EXPECT_TRUE(SameRect({50, 0, 150, 200}, DrawnArea(canvas)));
    }
    {
        // A null object is accepted even with the update asked for, and gets the same answer as an
        // object without a view.
        SCOPED_TRACE("no object");
        DibCanvas canvas(20, 20);
        EXPECT_EQ(S_FALSE, DrawOleObject(canvas.Dc(), nullptr, {0, 0, 20, 20}, true, true));
    }
}

// Neither error reaches the caller: S_OK means that the object had a view to try, not that
// anything was painted. S_FALSE is kept for having no view or no object.
TEST_F(OleObjectDrawing, BothDrawsFailingIsStillSuccessWithNothingDrawn) {
    ObjectScript script;
    script.content = Aspect(E_FAIL, S_OK, {1000, 1000}, S_OK, {1000, 1000});
    script.icon = Aspect(OLE_E_BLANK, S_OK, {1000, 1000}, S_OK, {1000, 1000});
    auto object = ScriptedOleObject::Create(script);
    DibCanvas canvas(200, 200);
    EXPECT_EQ(S_OK, DrawOleObject(canvas.Dc(), object->OleObject().Get(), {0, 0, 200, 200}, true, false));
    EXPECT_EQ(1, object->DrawCalls(DVASPECT_CONTENT));
    EXPECT_EQ(1, object->DrawCalls(DVASPECT_ICON));
    EXPECT_TRUE(SameRect({0, 0, 0, 0}, DrawnArea(canvas)));
}

// Runs the four combinations of a working or failing update, asked for or not. A failing update
// must neither change the result nor stop the drawing.
TEST_F(OleObjectDrawing, ALinkedObjectIsBroughtUpToDateOnlyWhenAsked) {
    for (HRESULT update : {S_OK, E_FAIL}) {
        for (bool updateFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << "update answers 0x" << std::hex << update << ", asked " << updateFirst);
            ObjectScript script = rvtest::LinkedObject();
            script.update = update;
            auto object = ScriptedOleObject::Create(script);
            DibCanvas canvas(200, 200);
            EXPECT_EQ(S_OK, DrawOleObject(canvas.Dc(), object->OleObject().Get(), {0, 0, 200, 200}, true, updateFirst));
            EXPECT_EQ(updateFirst ? 1 : 0, object->UpdateCalls());
            // The update goes through the object's own Update and not through the link's.
            EXPECT_EQ(0, object->LinkUpdateCalls());
            EXPECT_TRUE(SameRect({0, 50, 200, 150}, DrawnArea(canvas)));  // drawn whatever Update answered
        }
    }
}

// Nine runs, three alignments by three ways through the call: a picture that draws, an object
// without a view and no object at all. The early returns must leave the alignment alone too.
TEST_F(OleObjectDrawing, TheTextAlignmentComesBackAsItWas) {
    ComPtr<IOleObject> picture = SquarePicture();
    ASSERT_TRUE(picture);
    auto noView = ScriptedOleObject::Create(rvtest::WithoutViewObject());
    for (UINT align : {UINT(TA_LEFT | TA_TOP), UINT(TA_RIGHT | TA_BASELINE), UINT(TA_CENTER | TA_BOTTOM | TA_UPDATECP)}) {
        // The casts give the list a single element type, without which it could not be deduced
        // from two interface pointers and a null.
        for (IUnknown* object : {static_cast<IUnknown*>(picture.Get()), static_cast<IUnknown*>(noView->OleObject().Get()),
                                 static_cast<IUnknown*>(nullptr)}) {
            DibCanvas canvas(100, 100);
            SetTextAlign(canvas.Dc(), align);
            // The result is left unchecked because it differs among the three objects; only the
            // alignment matters here.
            DrawOleObject(canvas.Dc(), object, {0, 0, 100, 100}, true, false);
            EXPECT_EQ(align, GetTextAlign(canvas.Dc()));
        }
    }
}

}  // namespace
