// The report object's fixed answers: print state, sizing and editing calls
// not offered yet, and the drag-and-drop call.
#include "object/report_object_fixture.h"

namespace rvtest::report_object {
namespace {

// ---- Fixed answers ---------------------------------------------------------------

TEST_F(ReportObject, FixedAnswers) {
    auto object = NewObject();
    ASSERT_TRUE(object);

    // Both extremes of INT32 and a negative type get the same yes, so the answer doesn't depend on
    // the type. The flag starts false on each pass, which means a true can only have come from the
    // call.
    for (INT32 type : {0, 1, 2, 3, 7, -1, 1000, INT_MIN, INT_MAX}) {
        bool supported = false;
        EXPECT_EQ(S_OK, object->IsProjectSupported(type, &supported)) << "type " << type;
        EXPECT_TRUE(supported) << "type " << type;
    }
    EXPECT_EQ(E_POINTER, object->IsProjectSupported(0, nullptr));

    // Starts true, the opposite of the expected answer, so a call that returned S_OK without
    // writing the flag would fail here.
    bool fontSupported = true;
    EXPECT_EQ(S_OK, object->IsSetFontSupported(&fontSupported));
    EXPECT_FALSE(fontSupported);
    EXPECT_EQ(E_POINTER, object->IsSetFontSupported(nullptr));

    // A filled-in font and a null one get the same E_NOTIMPL: a null font is not reported as
    // E_POINTER, unlike the null outputs above.
    LOGFONTW font{};
    font.lfHeight = -12;
    wcscpy(font.lfFaceName, L"Arial");
    EXPECT_EQ(E_NOTIMPL, object->SetFont(&font, 12, RGB(255, 0, 0)));
    EXPECT_EQ(E_NOTIMPL, object->SetFont(nullptr, 0, 0));

    EXPECT_EQ(S_OK, object->GetErrorcode());
    EXPECT_EQ(S_FALSE, object->AllowPageBreak());

    Bstr table(L"Orders");
    EXPECT_EQ(S_FALSE, object->OnDeclareChartRow(table.Get()));
    EXPECT_EQ(S_FALSE, object->OnDeclareChartRow(nullptr));

    Bstr variable(L"Orders.Picture");
    // Four different non-zero sides, so clearing, swapping or adjusting any of them shows up in
    // EqualRect.
    const RECT marker{10, 20, 30, 40};
    RECT create = marker;
    EXPECT_EQ(S_FALSE, object->CanCreateObjectFromType(5, variable.Get(), &create));
    EXPECT_TRUE(EqualRect(&create, &marker));
    EXPECT_EQ(S_FALSE, object->CanCreateObjectFromType(0, nullptr, nullptr));
}

// Exactly one of the four print-state queries answers S_OK. S_FALSE is also a success code, so the
// states are told apart by exact value; SUCCEEDED would accept all four.
TEST_F(ReportObject, NewObjectIsWaitingToPrint) {
    auto object = NewObject();
    ASSERT_TRUE(object);
    auto expectWaiting = [&] {
        EXPECT_EQ(S_OK, object->PrintWaiting());
        EXPECT_EQ(S_FALSE, object->PrintUnfinished());
        EXPECT_EQ(S_FALSE, object->PrintFinished());
        EXPECT_EQ(S_FALSE, object->PrintPastFinished());
    };
    expectWaiting();
    // Both resets are made on an object that is already waiting: they succeed and leave it in that
    // state.
    EXPECT_EQ(S_OK, object->ResetPrintState());
    expectWaiting();
    EXPECT_EQ(S_OK, object->ForceResetPrintState());
    expectWaiting();
}

TEST_F(ReportObject, SizingAnswersLeaveTheirOutputsAlone) {
    auto object = NewObject();
    ASSERT_TRUE(object);
    const RECT marker{1, 2, 300, 400};

    // S_OK with the rectangle untouched means the caller's own rectangle stands as the answer.
    RECT trueRect = marker;
    EXPECT_EQ(S_OK, object->GetTrueRec(&trueRect));
    EXPECT_TRUE(EqualRect(&trueRect, &marker));

    for (bool forNew : {true, false}) {
        // Set afresh on each pass, so a write made for one value of forNew can't hide behind the
        // other. Negative sizes are unlikely results, which makes a stray write easy to spot.
        SIZE minSize{-3, -4};
        EXPECT_EQ(E_NOTIMPL, object->GetMinDimensionsSCM(forNew, &minSize));
        EXPECT_EQ(-3, minSize.cx);
        EXPECT_EQ(-4, minSize.cy);
    }

    rv::UniqueDC dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    RECT space = marker;
    INT32 minHeight = -5, idealHeight = -6;
    EXPECT_EQ(E_NOTIMPL, object->GetVarSizeInfo(dc.Get(), &space, &minHeight, &idealHeight));
    EXPECT_TRUE(EqualRect(&space, &marker));
    EXPECT_EQ(-5, minHeight);
    EXPECT_EQ(-6, idealHeight);
}

TEST_F(ReportObject, EditingAnswersLeaveTheirOutputsAlone) {
    auto object = NewObject();
    ASSERT_TRUE(object);
    const POINT mouse{15, 25};

    EXPECT_EQ(S_OK, object->ClearEditPartInfo());
    EXPECT_EQ(S_OK, object->CancelEditPart());

    HMENU menu = Sentinel<HMENU__>();
    EXPECT_EQ(E_NOTIMPL, object->CanEditPart(mouse, &menu));
    EXPECT_EQ(Sentinel<HMENU__>(), menu);

    rv::UniqueDC dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    UINT32 distance = 0xDEADBEEF;
    EXPECT_EQ(E_NOTIMPL, object->CalcDistanceToFrame(dc.Get(), mouse, &distance));
    EXPECT_EQ(0xDEADBEEFu, distance);

    EXPECT_EQ(S_FALSE, object->OnMouseLButton(dc.Get(), mouse, nullptr));
    EXPECT_EQ(S_FALSE, object->OnMouseLButton(nullptr, mouse, nullptr));

    // The effect is both input and output in OLE drag and drop. Two flags are combined so that
    // narrowing the set to one of them, or clearing it to DROPEFFECT_NONE, would be noticed.
    UINT32 effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    EXPECT_EQ(E_NOTIMPL, object->OnDragDrop(nullptr, MK_LBUTTON, mouse, &effect, true));
    EXPECT_EQ(UINT32(DROPEFFECT_COPY | DROPEFFECT_LINK), effect);
}

TEST_F(ReportObject, DragDropHoldsTheDataObjectOnlyDuringTheCall) {
    auto object = NewObject();
    ASSERT_TRUE(object);
    auto data = CountingDataObject::Create();
    // The one reference is the test's own, the baseline for the counts below.
    ASSERT_EQ(1, data->References());
    for (bool query : {true, false}) {
        SCOPED_TRACE(query ? "query" : "drop");
        UINT32 effect = DROPEFFECT_MOVE;
        EXPECT_EQ(E_NOTIMPL, object->OnDragDrop(data.Get(), MK_LBUTTON, POINT{3, 4}, &effect, query));
        EXPECT_EQ(UINT32(DROPEFFECT_MOVE), effect);
        // Checked while the report object is still alive: a pointer it had kept with a reference
        // would make this 2.
        EXPECT_EQ(1, data->References());
    }
    // Destroying the object must not change the count either; a late, unmatched Release would take
    // away the test's own reference.
    object.Reset();
    EXPECT_EQ(1, data->References());
}

}  // namespace
}  // namespace rvtest::report_object
