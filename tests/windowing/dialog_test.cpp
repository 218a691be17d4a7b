// Dialog objects on Wine's real user32 with the tests' own templates: the OK,
// Cancel and close flows, the control helpers, modal runs inside an owner's
// message loop, failing handlers and modeless dialogs.
#include "windowing/dialog.h"
#include "windowing/errors.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "windowing/windowing_test_support.h"
#include "windowing/test_dialog_ids.h"

namespace {

using fwtest::WindowingTest;
using fwtest::PlainWindow;
using fwtest::TakeQuitMessage;
using rv::FwDialog;
using rv::FwNew;
using rv::TMessage;

// Messages of the test dialog to itself.
constexpr UINT kRunScript = WM_APP + 1;
constexpr UINT kStillOpen = WM_APP + 2;
constexpr UINT kThrow = WM_USER + 3;
// What a dialog that none of the script's actions ended is ended with.
constexpr INT_PTR kStayedOpen = 77;

// A dialog that runs a script once it is up, and ends itself with kStayedOpen
// when the script's actions have not ended it.
class TestDialog : public FwDialog {
public:
    std::function<void(TestDialog&)> script;
    const wchar_t* templateName = FWTEST_DIALOG;
    bool canClose = true;
    bool* destroyed = nullptr;
    std::vector<std::string> log;

    ~TestDialog() override {
        if (destroyed) *destroyed = true;
    }

    const wchar_t* GetTemplate() override { return templateName; }
    bool CanClose() override { return canClose; }
    void OnInitDialog(TMessage& m) override {
        log.push_back("OnInitDialog");
        FwDialog::OnInitDialog(m);
        PostMessageW(hWindow, kRunScript, 0, 0);
    }
    void OnUser(TMessage& m) override {
        if (m.Msg == kThrow) throw std::runtime_error("handler failed");
        FwDialog::OnUser(m);
    }
    void DlgProc(TMessage& m) override {
        if (m.Msg == kRunScript) {
            if (script) script(*this);
            PostMessageW(hWindow, kStillOpen, 0, 0);
        } else if (m.Msg == kStillOpen) {
            EndDlg(kStayedOpen);
        } else {
            log.push_back("DlgProc " + fwtest::HexNumber(m.Msg));
        }
        FwDialog::DlgProc(m);
    }
    void Ok(TMessage& m) override {
        log.push_back("TestDialog::Ok");
        FwDialog::Ok(m);
    }

    // Clicks the button with that ID as a user would.
    void Click(int id) { SendMessageW(::GetDlgItem(hWindow, id), BM_CLICK, 0, 0); }
    // Presses a key in the control that has the focus.
    void Press(WPARAM key) {
        HWND focus = GetFocus();
        PostMessageW(focus ? focus : hWindow, WM_KEYDOWN, key, 1);
    }

protected:
    using FwDialog::FwDialog;
};

// An owner for the dialogs: a window of its own, and the executable as the
// module that holds the templates.
class DialogTest : public WindowingTest {
protected:
    void SetUp() override {
        WindowingTest::SetUp();
        if (IsSkipped()) return;
        owner_.hWindow = ownerWindow_.Get();
        owner_.hLibrary = fwtest::TestModule();
    }

    std::unique_ptr<TestDialog> Dialog(std::function<void(TestDialog&)> script) {
        auto dialog = FwNew<TestDialog>(&owner_);
        dialog->script = std::move(script);
        return dialog;
    }

    PlainWindow ownerWindow_{WS_OVERLAPPED};
    rv::FwInterfaceObject owner_;
};

TEST_F(DialogTest, EachWayOfEndingGivesItsResult) {
    struct Case {
        const char* name;
        const wchar_t* templateName;
        bool canClose;
        void (*act)(TestDialog&);
        INT_PTR expected;
    };
    const Case cases[] = {
        {"OK button", FWTEST_DIALOG, true, [](TestDialog& d) { d.Click(IDOK); }, 1},
        {"Enter on the default button", FWTEST_DIALOG, true, [](TestDialog& d) { d.Press(VK_RETURN); }, 1},
        {"Cancel button", FWTEST_DIALOG, true, [](TestDialog& d) { d.Click(IDCANCEL); }, 2},
        {"Escape with a control of ID 2", FWTEST_DIALOG, true, [](TestDialog& d) { d.Press(VK_ESCAPE); }, 2},
        {"Escape without a control of ID 2", FWTEST_NO_CANCEL_DIALOG, true,
         [](TestDialog& d) { d.Press(VK_ESCAPE); }, kStayedOpen},
        {"close box", FWTEST_DIALOG, true,
         [](TestDialog& d) { PostMessageW(d.hWindow, WM_SYSCOMMAND, SC_CLOSE, 0); }, -1},
        {"WM_CLOSE", FWTEST_DIALOG, true, [](TestDialog& d) { PostMessageW(d.hWindow, WM_CLOSE, 0, 0); }, -1},
        {"OK refused by CanClose", FWTEST_DIALOG, false, [](TestDialog& d) { d.Click(IDOK); }, kStayedOpen},
        {"Cancel refused by CanClose", FWTEST_DIALOG, false, [](TestDialog& d) { d.Click(IDCANCEL); },
         kStayedOpen},
        {"close box despite CanClose", FWTEST_DIALOG, false,
         [](TestDialog& d) { PostMessageW(d.hWindow, WM_SYSCOMMAND, SC_CLOSE, 0); }, -1},
        {"SimulateButton OK", FWTEST_DIALOG, true, [](TestDialog& d) { d.SimulateButton(IDOK); }, 1},
        {"SimulateButton Cancel", FWTEST_DIALOG, true, [](TestDialog& d) { d.SimulateButton(IDCANCEL); }, 2},
        {"SimulateButton Cancel without the control", FWTEST_NO_CANCEL_DIALOG, true,
         [](TestDialog& d) { d.SimulateButton(IDCANCEL); }, kStayedOpen},
        {"a failing handler", FWTEST_DIALOG, true, [](TestDialog& d) { PostMessageW(d.hWindow, kThrow, 0, 0); },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = Dialog(c.act);
        dialog->templateName = c.templateName;
        dialog->canClose = c.canClose;
        EXPECT_EQ(c.expected, dialog->Execute());
        EXPECT_EQ(nullptr, dialog->hWindow);
        EXPECT_FALSE(dialog->IsSubclassed());
        EXPECT_TRUE(IsWindowEnabled(ownerWindow_.Get())) << "the owner is enabled again";
        EXPECT_EQ(dialog->log.end(), std::find(dialog->log.begin(), dialog->log.end(), "TestDialog::Ok"))
            << "the OK button is bound to FwDialog's own Ok";
    }
}

void EndWithSeventy(rv::FwWindow& w, TMessage&) { static_cast<FwDialog&>(w).EndDlg(70); }

TEST_F(DialogTest, SimulateButtonWithoutTheControlIsAMenuCommand) {
    auto dialog = Dialog([](TestDialog& d) { d.SimulateButton(7); });
    dialog->AddMenuHandler(7, &EndWithSeventy);
    EXPECT_EQ(70, dialog->Execute());

    auto withControl = Dialog([](TestDialog& d) { d.SimulateButton(IDC_FWTEST_EDIT); });
    withControl->AddMenuHandler(IDC_FWTEST_EDIT, &EndWithSeventy);
    EXPECT_EQ(kStayedOpen, withControl->Execute()) << "with the control it is the control's command";
}

TEST_F(DialogTest, AnOverrideRegisteredAgainIsTheOneThatRuns) {
    auto dialog = Dialog([](TestDialog& d) { d.Click(IDOK); });
    dialog->AddControlHandler(IDOK, FW_HANDLER(TestDialog, Ok));
    EXPECT_EQ(1, dialog->Execute());
    EXPECT_NE(dialog->log.end(), std::find(dialog->log.begin(), dialog->log.end(), "TestDialog::Ok"));
}

TEST_F(DialogTest, MessagesBeforeInitDialogReachNoHandler) {
    fwtest::SentMessages sent;
    HWND seen = nullptr;
    auto dialog = Dialog([&seen](TestDialog& d) { seen = d.hWindow; });
    EXPECT_EQ(kStayedOpen, dialog->Execute());
    ASSERT_NE(nullptr, seen);
    const std::vector<UINT> toDialog = sent.To(seen);
    const auto init = std::find(toDialog.begin(), toDialog.end(), UINT(WM_INITDIALOG));
    ASSERT_NE(toDialog.end(), init);
    EXPECT_NE(init, std::find(toDialog.begin(), init, UINT(WM_SETFONT))) << "the template's font comes first";
    ASSERT_FALSE(dialog->log.empty());
    EXPECT_EQ("OnInitDialog", dialog->log.front()) << "nothing reached the object before WM_INITDIALOG";
}

TEST_F(DialogTest, TheDialogIsTheObjectsFromInitDialogOn) {
    bool associated = false;
    auto dialog = Dialog([&associated](TestDialog& d) {
        associated = d.hWindow && rv::GetWindowSelf(d.hWindow) == &d &&
                     GetWindowLongPtrW(d.hWindow, DWLP_USER) == reinterpret_cast<LONG_PTR>(&d) &&
                     d.IsSubclassed() && GetParent(d.hWindow) == d.hParent;
    });
    EXPECT_EQ(kStayedOpen, dialog->Execute());
    EXPECT_TRUE(associated);
}

// Only a dialog the windowing layer is making takes the object out of
// WM_INITDIALOG: one made elsewhere with the windowing layer's procedure, or a
// WM_INITDIALOG sent later, plants no object.
TEST_F(DialogTest, AnInitDialogFromElsewherePlantsNoObject) {
    auto victim = FwNew<TestDialog>(&owner_);
    HWND foreign = CreateDialogParamW(fwtest::TestModule(), FWTEST_DIALOG, ownerWindow_.Get(), rv::Dialog_DlgProc,
                                      reinterpret_cast<LPARAM>(victim.get()));
    ASSERT_NE(nullptr, foreign);
    EXPECT_EQ(0, GetWindowLongPtrW(foreign, DWLP_USER));
    EXPECT_EQ(nullptr, rv::GetWindowSelf(foreign));
    EXPECT_EQ(nullptr, victim->hWindow);
    DestroyWindow(foreign);

    auto modeless = FwNew<TestDialog>(&owner_);
    modeless->ShowModeless();
    ASSERT_NE(nullptr, modeless->hWindow);
    SendMessageW(modeless->hWindow, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(victim.get()));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(modeless.get()), GetWindowLongPtrW(modeless->hWindow, DWLP_USER));
    EXPECT_EQ(modeless.get(), rv::GetWindowSelf(modeless->hWindow));
    EXPECT_EQ(nullptr, victim->hWindow);
    EXPECT_TRUE(victim->log.empty());
    modeless.reset();
}

TEST_F(DialogTest, TheInitialFocusIsTheFirstTabStop) {
    HWND focus = nullptr;
    HWND edit = nullptr;
    auto dialog = Dialog([&](TestDialog& d) {
        focus = GetFocus();
        edit = ::GetDlgItem(d.hWindow, IDC_FWTEST_EDIT);
    });
    EXPECT_EQ(kStayedOpen, dialog->Execute());
    EXPECT_NE(nullptr, focus);
    EXPECT_EQ(edit, focus);
}

TEST_F(DialogTest, ControlHelpersByIDAndByHandle) {
    constexpr int kMissing = 999;
    struct Seen {
        LRESULT sentToMissing = -1;
        bool postedToMissing = true;
        HWND focusAfterMissing = reinterpret_cast<HWND>(1);
        LRESULT sentLength = -1;
        bool postedToEdit = false;
        HWND focusAfterEdit = nullptr;
        bool editDisabled = false;
        bool editHidden = false;
        std::wstring text;
        std::wstring cut;
    } seen;
    auto dialog = Dialog([&seen, kMissing](TestDialog& d) {
        seen.sentToMissing = d.SendControlID(kMissing, WM_GETTEXTLENGTH, 0, 0);
        seen.postedToMissing = d.PostControlID(kMissing, WM_NULL, 0, 0);
        d.EnableControlID(kMissing, false);
        d.ShowControlID(kMissing, false);
        d.UpdateControlID(kMissing);
        d.SetFocusID(kMissing);
        seen.focusAfterMissing = GetFocus();

        d.SetTextID(IDC_FWTEST_EDIT, L"helpers");
        seen.sentLength = d.SendControlID(IDC_FWTEST_EDIT, WM_GETTEXTLENGTH, 0, 0);
        seen.postedToEdit = d.PostControlID(IDC_FWTEST_EDIT, WM_NULL, 0, 0);
        d.SetFocusID(IDC_FWTEST_EDIT);
        seen.focusAfterEdit = GetFocus();
        wchar_t buffer[16] = {};
        d.GetTextID(IDC_FWTEST_EDIT, buffer, 16);
        seen.text = buffer;
        wchar_t small[4] = {};
        d.GetTextHWND(::GetDlgItem(d.hWindow, IDC_FWTEST_EDIT), small, 4);
        seen.cut = small;
        d.EnableControlID(IDC_FWTEST_EDIT, false);
        seen.editDisabled = !IsWindowEnabled(::GetDlgItem(d.hWindow, IDC_FWTEST_EDIT));
        d.ShowControlHWND(::GetDlgItem(d.hWindow, IDC_FWTEST_EDIT), false);
        seen.editHidden = !(GetWindowLongPtrW(::GetDlgItem(d.hWindow, IDC_FWTEST_EDIT), GWL_STYLE) & WS_VISIBLE);
    });
    EXPECT_EQ(kStayedOpen, dialog->Execute());
    EXPECT_EQ(0, seen.sentToMissing);
    EXPECT_FALSE(seen.postedToMissing);
    EXPECT_EQ(nullptr, seen.focusAfterMissing) << "no window keeps the keyboard focus";
    EXPECT_EQ(7, seen.sentLength);
    EXPECT_TRUE(seen.postedToEdit);
    EXPECT_NE(nullptr, seen.focusAfterEdit);
    EXPECT_EQ(L"helpers", seen.text);
    EXPECT_EQ(L"hel", seen.cut) << "the buffer's capacity includes the terminator";
    EXPECT_TRUE(seen.editDisabled);
    EXPECT_TRUE(seen.editHidden);
}

// The owner is an Fw window with a message loop of its own.
class OwnerWindow : public rv::FwWindow {
public:
    int posted = 0;
    void OnUser(TMessage& m) override {
        if (m.Msg == WM_USER + 5) ++posted;
        FwWindow::OnUser(m);
    }

protected:
    using FwWindow::FwWindow;
};

TEST_F(DialogTest, TheOwnersMessageLoopGoesOnAfterTheDialog) {
    struct Case {
        const char* name;
        void (*act)(TestDialog&);
        INT_PTR expected;
    };
    const Case cases[] = {
        {"OK", [](TestDialog& d) { d.Click(IDOK); }, 1},
        {"close box", [](TestDialog& d) { PostMessageW(d.hWindow, WM_SYSCOMMAND, SC_CLOSE, 0); }, -1},
        {"a failing handler", [](TestDialog& d) { PostMessageW(d.hWindow, kThrow, 0, 0); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = FwNew<OwnerWindow>(nullptr, L"owner");
        owner->hLibrary = fwtest::TestModule();
        owner->CreateWindow();
        ASSERT_NE(nullptr, owner->hWindow);
        auto dialog = FwNew<TestDialog>(owner.get());
        dialog->script = c.act;
        EXPECT_EQ(c.expected, rv::ExecuteDialog(std::move(dialog)));
        EXPECT_TRUE(IsWindowEnabled(owner->hWindow));

        // The owner's loop: a message posted now still arrives, no quit first.
        owner->Post(WM_USER + 5, 0, 0);
        MSG msg{};
        bool quit = false;
        while (owner->posted == 0) {
            if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
                quit = true;
                break;
            }
            DispatchMessageW(&msg);
        }
        EXPECT_FALSE(quit) << "the dialog ended the owner's message loop";
        EXPECT_EQ(1, owner->posted);
        owner.reset();
        EXPECT_TRUE(TakeQuitMessage()) << "the owner window is its thread's main window";
    }
}

TEST_F(DialogTest, ADialogWithoutOwnerPostsNoQuitMessage) {
    for (bool parentWithoutWindow : {false, true}) {
        SCOPED_TRACE(parentWithoutWindow);
        rv::FwInterfaceObject bare;
        bare.hLibrary = fwtest::TestModule();
        auto dialog = FwNew<TestDialog>(&bare);
        if (!parentWithoutWindow) dialog->Parent = nullptr;
        dialog->script = [](TestDialog& d) { d.Click(IDOK); };
        EXPECT_EQ(1, dialog->Execute());
        EXPECT_FALSE(TakeQuitMessage());
    }
}

TEST_F(DialogTest, ExecuteDialogDestroysTheDialogOnEveryPath) {
    class ThrowingTemplate : public TestDialog {
    public:
        const wchar_t* GetTemplate() override { throw rv::FwError("no template"); }

    protected:
        using TestDialog::TestDialog;
    };
    struct Case {
        const char* name;
        const wchar_t* templateName;
        void (*act)(TestDialog&);
        INT_PTR expected;
    };
    const Case cases[] = {
        {"OK", FWTEST_DIALOG, [](TestDialog& d) { d.Click(IDOK); }, 1},
        {"a failing handler", FWTEST_DIALOG, [](TestDialog& d) { PostMessageW(d.hWindow, kThrow, 0, 0); }, -1},
        {"a template the module lacks", L"NoSuchDialog", nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool destroyed = false;
        auto dialog = Dialog(c.act);
        dialog->templateName = c.templateName;
        dialog->destroyed = &destroyed;
        EXPECT_EQ(c.expected, rv::ExecuteDialog(std::move(dialog)));
        EXPECT_TRUE(destroyed);
    }
    bool destroyed = false;
    auto throwing = FwNew<ThrowingTemplate>(&owner_);
    throwing->destroyed = &destroyed;
    EXPECT_THROW(rv::ExecuteDialog(std::move(throwing)), rv::FwError);
    EXPECT_TRUE(destroyed);
}

TEST_F(DialogTest, AFailingInitDialogEndsTheRun) {
    class FailingInit : public TestDialog {
    public:
        void OnInitDialog(TMessage&) override { throw std::runtime_error("init failed"); }

    protected:
        using TestDialog::TestDialog;
    };
    auto dialog = FwNew<FailingInit>(&owner_);
    EXPECT_EQ(-1, dialog->Execute());
    EXPECT_EQ(nullptr, dialog->hWindow);
    EXPECT_TRUE(IsWindowEnabled(ownerWindow_.Get()));
}

TEST_F(DialogTest, ADialogRegistersNoClassAndCreatesNoWindow) {
    auto dialog = FwNew<TestDialog>(&owner_);
    EXPECT_FALSE(dialog->Register());
    EXPECT_EQ(0, dialog->Status);
    dialog->CreateWindow();
    EXPECT_EQ(nullptr, dialog->hWindow);
    WNDCLASSW wndClass{};
    EXPECT_FALSE(GetClassInfoW(rv::FwModuleInstance(), rv::kFwWindowClassName, &wndClass));
}

TEST_F(DialogTest, ADialogLeavesTheClassOfWindowObjectsAlone) {
    auto window = FwNew<OwnerWindow>(nullptr, L"holds the class");
    FwNew<TestDialog>(&owner_).reset();
    WNDCLASSW wndClass{};
    EXPECT_TRUE(GetClassInfoW(rv::FwModuleInstance(), rv::kFwWindowClassName, &wndClass))
        << "the window object still holds the class the dialog never registered";
}

TEST_F(DialogTest, AModelessDialogLivesUntilItsObjectGoes) {
    auto dialog = FwNew<TestDialog>(&owner_);
    dialog->ShowModeless();
    const HWND window = dialog->hWindow;
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(dialog.get(), rv::GetWindowSelf(window));
    EXPECT_TRUE(dialog->IsSubclassed());
    dialog->SetTextID(IDC_FWTEST_EDIT, L"modeless");
    EXPECT_EQ(8, dialog->SendControlID(IDC_FWTEST_EDIT, WM_GETTEXTLENGTH, 0, 0));
    // The loop that serves it passes its messages through IsDialogMessage.
    MSG msg{};
    msg.hwnd = ::GetDlgItem(window, IDC_FWTEST_EDIT);
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_TAB;
    EXPECT_TRUE(dialog->IsDialogMessage(msg));
    dialog.reset();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(TakeQuitMessage());

    auto missing = FwNew<TestDialog>(&owner_);
    missing->templateName = L"NoSuchDialog";
    missing->ShowModeless();
    EXPECT_EQ(nullptr, missing->hWindow);
}

TEST(DialogDeathTest, TheBaseGetTemplateEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FwNew<FwDialog>()->Execute(), ::testing::ExitedWithCode(int(rv::kFwFatalExitStatus)),
                "Runtime error 0");
}

}  // namespace
