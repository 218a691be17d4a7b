// The configuration dialog's layout as the system lays out the template: every
// control inside the dialog, none on top of another, every caption fitting
// its control. With RV_SCREENSHOTS set to a folder, pictures of the dialog for
// each of the three choices, and of the insert-object dialog, go there.
#include "config/ole_config_dialog.h"

#include <string>
#include <vector>

#include "config/config_dialog_fixture.h"
#include "support/screenshot.h"

namespace {

using namespace configtest;
using rvtest::DialogScript;
using rvtest::PostClick;

struct Control {
    int id;
    std::wstring cls, text;
    RECT rc;  // in the dialog's client coordinates
    DWORD style;
};

std::vector<Control> ControlsOf(HWND dialog) {
    std::vector<Control> controls;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        Control c{GetDlgCtrlID(child), {}, rvtest::WindowText(child), {}, DWORD(GetWindowLongPtrW(child, GWL_STYLE))};
        wchar_t cls[32] = {};
        GetClassNameW(child, cls, 32);
        c.cls = cls;
        // A combo box's own window reaches down over its list; its visible
        // part is the edit field's height.
        if (c.cls == L"ComboBox") {
            COMBOBOXINFO info{};
            info.cbSize = sizeof info;
            GetComboBoxInfo(child, &info);
            GetWindowRect(child, &c.rc);
            RECT item{};
            GetWindowRect(info.hwndItem, &item);
            c.rc.bottom = c.rc.top + (info.rcButton.bottom - info.rcButton.top) + 2 * (item.top - c.rc.top);
        } else {
            GetWindowRect(child, &c.rc);
        }
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&c.rc), 2);
        controls.push_back(c);
    }
    return controls;
}

// Room a button's caption needs: its text in the dialog's font, and for
// option buttons the round box before it.
int CaptionWidth(HWND dialog, const Control& c) {
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    RECT text{0, 0, 0, 0};
    DrawTextW(dc, c.text.c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    const bool option = (c.style & BS_TYPEMASK) == BS_RADIOBUTTON || (c.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
    return text.right + (option ? GetSystemMetrics(SM_CXMENUCHECK) + 4 : 8);
}

void CheckLayout(HWND dialog) {
    RECT client{};
    GetClientRect(dialog, &client);
    const auto controls = ControlsOf(dialog);
    EXPECT_EQ(13u, controls.size());
    for (const Control& c : controls) {
        SCOPED_TRACE(testing::Message() << "control " << c.id);
        EXPECT_TRUE(c.rc.left >= 0 && c.rc.top >= 0 && c.rc.right <= client.right && c.rc.bottom <= client.bottom)
            << "outside the dialog";
        if (c.cls == L"Button" && !c.text.empty()) {
            EXPECT_LE(CaptionWidth(dialog, c), c.rc.right - c.rc.left) << "the caption is cut";
        }
        for (const Control& other : controls) {
            if (&other == &c) continue;
            RECT overlap{};
            EXPECT_FALSE(IntersectRect(&overlap, &c.rc, &other.rc)) << "overlaps control " << other.id;
        }
    }
}

// Steps that take a picture of the dialog with that caption: Wine shows what
// a window painted on the display a little later, from the dialog's message
// loop, so the picture is taken some ticks after the dialog was painted anew.
void TakePicture(DialogScript& script, const std::wstring& caption, const wchar_t* name) {
    const std::wstring folder = rvtest::ScreenshotFolder();
    if (folder.empty()) return;
    script.On(caption, [](HWND window) {
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    });
    for (int tick = 0; tick < 5; ++tick) script.On(caption, [](HWND) {});
    script.On(caption, [folder, name](HWND window) {
        EXPECT_TRUE(rvtest::SaveWindowPicture(window, folder + name)) << "cannot write the picture";
    });
}

TEST_F(ConfigDialogTest, EachChoiceIsLaidOutCleanly) {
    StoreList({{L"File.1", Text(L"C:\\Reports\\Pictures\\logo.bmp")},
               {L"File.2", Text(L"C:\\Reports\\Pictures\\signature.png")}});
    struct Case {
        const wchar_t* picture;
        rv::TOLEContentType type;
        const wchar_t* content;
    };
    const Case cases[] = {
        {L"config_dialog_file.png", rv::ctFile, L"C:\\Reports\\Pictures\\logo.bmp"},
        {L"config_dialog_embedded.png", rv::ctObject, nullptr},
        {L"config_dialog_formula.png", rv::ctFormula, L"\"C:\\Reports\\\" & ORDERS.PICTURE"},
    };
    if (!rvtest::ScreenshotFolder().empty()) {
        // Without a window manager the program's first dialog keeps the
        // inactive frame it was first drawn with: one dialog before the pictures.
        DialogScript warmUp;
        warmUp.On(kConfigCaption, [&](HWND dialog) { PostClick(dialog, IDCANCEL); });
        Edit(warmUp);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.picture)));
        Object().SetContentType(c.type);
        if (c.content) Object().SetStringContent(c.content);
        Object().SetContentProvided(c.type == rv::ctObject);
        DialogScript script;
        script.On(kConfigCaption, [&](HWND dialog) { CheckLayout(dialog); });
        TakePicture(script, kConfigCaption, c.picture);
        script.On(kConfigCaption, [&](HWND dialog) { PostClick(dialog, IDCANCEL); });
        Edit(script);
    }
    Object().SetContentProvided(false);
}

TEST_F(ConfigDialogTest, PictureOfTheInsertObjectDialog) {
    if (rvtest::ScreenshotFolder().empty()) GTEST_SKIP() << "RV_SCREENSHOTS is not set";
    DialogScript script;
    script.On(kConfigCaption, [&](HWND dialog) { PostClick(dialog, IDC_OLECONF_EMBEDDED_ADD); });
    // The picture server's class chosen, as a user about to insert a picture sees it.
    script.On(kInsertCaption, [](HWND dialog) {
        HWND list = FindWindowExW(dialog, nullptr, L"ListBox", nullptr);
        const LRESULT index = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1),
                                           reinterpret_cast<LPARAM>(L"RvSample Picture"));
        SendMessageW(list, LB_SETCURSEL, WPARAM(index), 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    });
    TakePicture(script, kInsertCaption, L"insert_object_dialog.png");
    script.On(kInsertCaption, [](HWND dialog) { PostClick(dialog, IDCANCEL); });
    script.On(kConfigCaption, [&](HWND dialog) { PostClick(dialog, IDCANCEL); });
    Edit(script);
}

}  // namespace
