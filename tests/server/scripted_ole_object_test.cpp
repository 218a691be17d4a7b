// The tests' scripted OLE objects (support/scripted_ole_object.h) do what
// their header promises, so that the container's tests can rely on them:
// the interfaces each one answers, what draws and what fails, the counts.
#include <ole2.h>

#include "support/dib_canvas.h"
#include "support/scripted_ole_object.h"
#include <gtest/gtest.h>

namespace {

using Microsoft::WRL::ComPtr;
using rvtest::ScriptedOleObject;

// One preset script and the interfaces its object should answer. The script is a function rather
// than a ready value, so a test builds a fresh one when it runs. IPersistStorage has no column
// because the test expects no preset to answer it.
struct PresetCase {
    const char* name;
    rvtest::ObjectScript (*script)();
    bool viewObject, viewObject2, link;
};

// GoogleTest calls this to show a failing case by its name; without it the struct would be printed
// as raw bytes.
void PrintTo(const PresetCase& c, std::ostream* out) { *out << c.name; }

class ScriptedPreset : public ::testing::TestWithParam<PresetCase> {};

TEST_P(ScriptedPreset, AnswersTheInterfacesOfItsScript) {
    auto object = ScriptedOleObject::Create(GetParam().script());
    ComPtr<IOleObject> ole = object->OleObject();
    ComPtr<IViewObject> view;
    ComPtr<IViewObject2> view2;
    ComPtr<IOleLink> link;
    ComPtr<IPersistStorage> storage;
    EXPECT_EQ(GetParam().viewObject, SUCCEEDED(ole.As(&view)));
    EXPECT_EQ(GetParam().viewObject2, SUCCEEDED(ole.As(&view2)));
    EXPECT_EQ(GetParam().link, SUCCEEDED(ole.As(&link)));
    EXPECT_EQ(E_NOINTERFACE, ole.As(&storage));
    // A pointer filled by a successful query holds a reference, so these must let go before the
    // count means anything. The 1 left belongs to `object`; a higher number would mean that a
    // query kept a reference too many.
    view.Reset();
    view2.Reset();
    link.Reset();
    ole.Reset();
    EXPECT_EQ(1, object->References());
}

// The last argument's result becomes part of the test's name, so preset names must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Presets, ScriptedPreset,
                         ::testing::Values(PresetCase{"WithoutViewObject", rvtest::WithoutViewObject, false, false, false},
                                           PresetCase{"DrawsOnlyAsIcon", rvtest::DrawsOnlyAsIcon, true, true, false},
                                           PresetCase{"LinkedObject", rvtest::LinkedObject, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptedOleObject, TheIconObjectDrawsOnlyItsIconAndMeasuresOnlyItsIcon) {
    auto object = ScriptedOleObject::Create(rvtest::DrawsOnlyAsIcon());
    ComPtr<IViewObject2> view;
    ASSERT_EQ(S_OK, object->OleObject().As(&view));
    rvtest::DibCanvas canvas(40, 40);
    const RECTL bounds = {4, 4, 36, 36};

    // The refused draw comes first, while the canvas is still white, so a white centre shows that
    // it painted nothing.
    EXPECT_EQ(E_FAIL, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.Dc(), &bounds, nullptr,
                                 nullptr, 0));
    EXPECT_EQ(RGB(255, 255, 255), canvas.Pixel(20, 20));
    EXPECT_EQ(S_OK, view->Draw(DVASPECT_ICON, -1, nullptr, nullptr, nullptr, canvas.Dc(), &bounds, nullptr,
                               nullptr, 0));
    // (20, 20) lies inside the bounds of 4 to 36 and turns blue; (2, 2) lies outside them and must
    // stay white.
    EXPECT_EQ(RGB(0, 0, 255), canvas.Pixel(20, 20));
    EXPECT_EQ(RGB(255, 255, 255), canvas.Pixel(2, 2));
    // A draw is counted even when it fails, hence 1 for the content aspect too.
    EXPECT_EQ(1, object->DrawCalls(DVASPECT_CONTENT));
    EXPECT_EQ(1, object->DrawCalls(DVASPECT_ICON));
    EXPECT_EQ(36, object->LastDrawBounds(DVASPECT_ICON).right);

    // No real extent is negative, so -1 would reveal a write by a failing call. Both failing calls
    // must come before the icon's, which overwrites it.
    SIZEL size = {-1, -1};
    EXPECT_EQ(E_FAIL, view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &size));
    EXPECT_EQ(-1, size.cx);  // a failing extent leaves the size alone
    EXPECT_EQ(E_FAIL, object->OleObject()->GetExtent(DVASPECT_CONTENT, &size));
    EXPECT_EQ(-1, size.cx);
    EXPECT_EQ(S_OK, view->GetExtent(DVASPECT_ICON, -1, nullptr, &size));
    EXPECT_EQ(847, size.cx);
    EXPECT_EQ(847, size.cy);
}

TEST(ScriptedOleObject, UpdatesAreCountedAndViewChangesReachTheSink) {
    auto object = ScriptedOleObject::Create(rvtest::LinkedObject());
    ComPtr<IOleObject> ole = object->OleObject();
    EXPECT_EQ(S_OK, ole->Update());
    EXPECT_EQ(S_OK, ole->Update());
    EXPECT_EQ(2, object->UpdateCalls());
    ComPtr<IOleLink> link;
    ASSERT_EQ(S_OK, ole.As(&link));
    EXPECT_EQ(S_OK, link->Update(nullptr));
    EXPECT_EQ(1, object->LinkUpdateCalls());
    // The script is read again at the call, so changing it on a live object alters the next
    // Update.
    object->Script().update = E_FAIL;
    EXPECT_EQ(E_FAIL, ole->Update());

    // The view sink is any IAdviseSink; a scripted object's own view stands in.
    struct CountingSink : rv::ComObject<CountingSink, rv::OwnedByScope<>, IAdviseSink> {
        int changes = 0;
        STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override {}
        STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override { ++changes; }
        STDMETHODIMP_(void) OnRename(IMoniker*) override {}
        STDMETHODIMP_(void) OnSave() override {}
        STDMETHODIMP_(void) OnClose() override {}
    } sink;
    ComPtr<IViewObject> view;
    ASSERT_EQ(S_OK, ole.As(&view));
    // The sink is declared after `object` and so destroyed before it. The SetAdvise with null
    // below must therefore run before the scope ends, besides showing that a removed sink stays at
    // 1.
    ASSERT_EQ(S_OK, view->SetAdvise(DVASPECT_CONTENT, 0, &sink));
    object->NotifyViewChange();
    EXPECT_EQ(1, sink.changes);
    ASSERT_EQ(S_OK, view->SetAdvise(DVASPECT_CONTENT, 0, nullptr));
    object->NotifyViewChange();
    EXPECT_EQ(1, sink.changes);
}

TEST(ScriptedOleObject, TheObjectWithoutAViewStillHasAnExtent) {
    auto object = ScriptedOleObject::Create(rvtest::WithoutViewObject());
    SIZEL size{};
    EXPECT_EQ(S_OK, object->OleObject()->GetExtent(DVASPECT_CONTENT, &size));
    // Extents are in HIMETRIC, hundredths of a millimetre: 20 mm by 10 mm.
    EXPECT_EQ(2000, size.cx);
    EXPECT_EQ(1000, size.cy);
    EXPECT_EQ(E_POINTER, object->OleObject()->GetExtent(DVASPECT_CONTENT, nullptr));
}

}  // namespace
