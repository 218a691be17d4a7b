// The dialog control wrappers on the real controls of the tests' own dialog
// template.
#include "config/controls.h"

#include <string>

#include "windowing/windowing_test_support.h"
#include "windowing/test_dialog_ids.h"

namespace {

constexpr UINT kMissingControl = 999;

INT_PTR CALLBACK PlainDialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// The test dialog, made and destroyed with the fixture.
class ControlsTest : public fwtest::WindowingTest {
protected:
    void SetUp() override {
        WindowingTest::SetUp();
        if (IsSkipped()) return;
        dialog_ = CreateDialogParamW(fwtest::TestModule(), FWTEST_DIALOG, nullptr, &PlainDialogProc, 0);
        ASSERT_NE(nullptr, dialog_);
    }
    void TearDown() override {
        DestroyWindow(dialog_);
        WindowingTest::TearDown();
    }

    HWND dialog_ = nullptr;
};

// A text of `length` characters that shows where it would be cut.
std::wstring Text(std::size_t length, wchar_t first = L'a') {
    std::wstring text(length, L'\0');
    for (std::size_t i = 0; i < length; ++i) text[i] = wchar_t(first + i % 26);
    return text;
}

TEST_F(ControlsTest, AWrapperHoldsTheControlWithItsID) {
    rv::TRCObject object(IDC_FWTEST_EDIT, dialog_);
    EXPECT_EQ(GetDlgItem(dialog_, IDC_FWTEST_EDIT), object.Handle());
    object.Enable(false);
    EXPECT_FALSE(IsWindowEnabled(object.Handle()));
    object.Enable(true);
    EXPECT_TRUE(IsWindowEnabled(object.Handle()));
}

TEST_F(ControlsTest, CheckBoxStates) {
    struct Case {
        const char* name;
        WPARAM state;  // set directly, or through SetCheck when negative
        int setCheck;  // -1: not used; 0 or 1: SetCheck(false or true)
        bool expected;
        LRESULT expectedState;
    };
    const Case cases[] = {
        {"SetCheck(true)", 0, 1, true, BST_CHECKED},
        {"SetCheck(false)", 0, 0, false, BST_UNCHECKED},
        {"indeterminate", BST_INDETERMINATE, -1, true, BST_INDETERMINATE},
        {"SetCheck(false) after indeterminate", BST_INDETERMINATE, 0, false, BST_UNCHECKED},
    };
    rv::TRCCheckBox box(IDC_FWTEST_THREE_STATE, dialog_);
    ASSERT_NE(nullptr, box.Handle());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendMessageW(box.Handle(), BM_SETCHECK, c.state, 0);
        if (c.setCheck >= 0) box.SetCheck(c.setCheck == 1);
        EXPECT_EQ(c.expected, box.GetCheck());
        EXPECT_EQ(c.expectedState, SendMessageW(box.Handle(), BM_GETCHECK, 0, 0));
    }
}

TEST_F(ControlsTest, ComboBoxListAndSelection) {
    rv::TRCComboBox combo(IDC_FWTEST_COMBO, dialog_);
    ASSERT_NE(nullptr, combo.Handle());
    EXPECT_EQ(0, combo.GetItemCount());
    EXPECT_EQ(-1, combo.GetComboSelection());
    for (const wchar_t* item : {L"gamma", L"alpha", L"beta"}) combo.AddComboItem(item);
    EXPECT_EQ(3, combo.GetItemCount());
    EXPECT_EQ(L"gamma", combo.GetComboItem(0)) << "appended in order: the combo box does not sort";
    EXPECT_EQ(L"beta", combo.GetComboItem(2));
    for (int outside : {-1, 3, 1000}) EXPECT_EQ(L"", combo.GetComboItem(outside)) << outside;
    combo.SetComboSelection(1);
    EXPECT_EQ(1, combo.GetComboSelection());
    combo.SetComboSelection(-1);
    EXPECT_EQ(-1, combo.GetComboSelection());

    rv::TRCComboBox sorted(IDC_FWTEST_SORTED_COMBO, dialog_);
    for (const wchar_t* item : {L"gamma", L"alpha", L"beta"}) sorted.AddComboItem(item);
    EXPECT_EQ(L"alpha", sorted.GetComboItem(0)) << "a sorting combo box puts it in its place";
    EXPECT_EQ(L"gamma", sorted.GetComboItem(2));
}

TEST_F(ControlsTest, SelectStringFindsThePrefixInAnyCase) {
    struct Case {
        const wchar_t* text;
        int expected;
    };
    const Case cases[] = {
        {L"doc", 1}, {L"DOC", 1}, {L"dOc", 1}, {L"docs", 2}, {L"doc.", 3}, {L"Chart", 0}, {L"xyz", -1}, {L"docx", -1},
    };
    rv::TRCComboBox combo(IDC_FWTEST_COMBO, dialog_);
    for (const wchar_t* item : {L"chart.xls", L"Document.rtf", L"DOCS.txt", L"doc.txt"}) combo.AddComboItem(item);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        combo.SetComboSelection(0);
        combo.SelectString(c.text);
        EXPECT_EQ(c.expected, combo.GetComboSelection());
    }
}

TEST_F(ControlsTest, ALongComboEntryComesBackWhole) {
    rv::TRCComboBox combo(IDC_FWTEST_COMBO, dialog_);
    for (std::size_t length : {255u, 256u, 300u, 1024u}) {
        SCOPED_TRACE(length);
        const std::wstring entry = L"C:\\Data\\" + Text(length - 8);
        combo.AddComboItem(entry);
        EXPECT_EQ(entry, combo.GetComboItem(combo.GetItemCount() - 1));
    }
}

TEST_F(ControlsTest, EditTextIsReadUpToTheBuffer) {
    struct Case {
        std::size_t length;
        std::size_t expected;
    };
    const Case cases[] = {{0, 0}, {10, 10}, {32785, 32785}, {32786, 32785}, {40000, 32785}};
    rv::TRCEdit edit(IDC_FWTEST_EDIT, dialog_);
    ASSERT_NE(nullptr, edit.Handle());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::wstring text = Text(c.length);
        edit.SetText(text);
        ASSERT_EQ(int(c.length), GetWindowTextLengthW(edit.Handle())) << "the control holds the whole text";
        EXPECT_EQ(text.substr(0, c.expected), edit.GetText());
    }
}

TEST_F(ControlsTest, AWrapperForAMissingControlActsOnNoWindow) {
    rv::TRCCheckBox box(kMissingControl, dialog_);
    rv::TRCComboBox combo(kMissingControl, dialog_);
    rv::TRCEdit edit(kMissingControl, dialog_);
    EXPECT_EQ(nullptr, box.Handle());
    box.SetCheck(true);
    box.Enable(false);
    EXPECT_FALSE(box.GetCheck());
    combo.AddComboItem(L"lost");
    combo.SelectString(L"lost");
    EXPECT_EQ(0, combo.GetItemCount());
    EXPECT_EQ(0, combo.GetComboSelection());
    EXPECT_EQ(L"", combo.GetComboItem(0));
    edit.SetText(L"lost");
    EXPECT_EQ(L"", edit.GetText());
}

// A wrapper made before its dialog's window (as the configuration dialog's
// are) acts on no window until it is bound, and on none again once unbound.
TEST_F(ControlsTest, AWrapperBoundLaterDrivesItsControlUntilUnbound) {
    const HWND control = GetDlgItem(dialog_, IDC_FWTEST_EDIT);
    SetWindowTextW(control, L"before");
    rv::TRCEdit edit;
    EXPECT_EQ(nullptr, edit.Handle());
    edit.SetText(L"lost");
    EXPECT_EQ(L"", edit.GetText());
    edit.Bind(IDC_FWTEST_EDIT, dialog_);
    EXPECT_EQ(control, edit.Handle());
    EXPECT_EQ(L"before", edit.GetText());
    edit.SetText(L"kept");
    edit.Unbind();
    EXPECT_EQ(nullptr, edit.Handle());
    edit.SetText(L"lost");
    EXPECT_EQ(L"", edit.GetText());
    wchar_t text[16] = {};
    GetWindowTextW(control, text, 16);
    EXPECT_STREQ(L"kept", text);
}

}  // namespace
