// Window objects on Wine's real user32: the association with a window, the
// dispatch of messages to handlers with their decoded records, command
// routing, default processing, taking over windows, destruction, the initial
// focus and the drag loop.
#include "windowing/errors.h"
#include "windowing/window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "windowing/windowing_test_support.h"

namespace {

using fwtest::HexNumber;
using fwtest::PlainWindow;
using fwtest::TakeQuitMessage;
using fwtest::WindowingTest;
using rv::FwNew;
using rv::FwWindow;
using rv::TMessage;

// A window that notes each handler call with its decoded record. While
// `recording` it only notes; otherwise it does what FwWindow does.
class RecordingWindow : public FwWindow {
public:
    // OnNCCreate and OnMouseMove add entries even when `recording` is off, and creation runs
    // through the first of them, so a test clears the log before the step it wants to judge.
    std::vector<std::string> log;
    // Switched on just around the message under test. While it is on, a handler such as OnClose or
    // OnDestroy keeps the message from FwWindow, so a window whose real end matters must have it
    // off by then.
    bool recording = false;

    void Note(std::string entry) { log.push_back(std::move(entry)); }
    // 0 picks the control list and 1 the menu list; every other value falls through to the
    // accelerator list. The count tells whether a second registration for an ID added an entry or
    // replaced one.
    int Handlers(int list) const {
        return list == 0 ? ControlList.Count() : list == 1 ? MenuList.Count() : AcceleratorList.Count();
    }

    // Notes whether or not `recording` is set, because this message arrives during creation,
    // before a test can switch recording on. It must still reach FwWindow, which ties the object
    // to its window here. An empty log therefore also proves that an object never saw WM_NCCREATE.
    void OnNCCreate(TMessage& m) override { Note("OnNCCreate"); FwWindow::OnNCCreate(m); }
    void OnCreate(TMessage& m) override {
        if (!recording) return FwWindow::OnCreate(m);
        Note("OnCreate");
    }
    void OnClose(TMessage& m) override {
        if (!recording) return FwWindow::OnClose(m);
        Note("OnClose");
    }
    void OnDestroy(TMessage& m) override {
        if (!recording) return FwWindow::OnDestroy(m);
        Note("OnDestroy");
    }
    // While recording, the command ends here and no registered handler runs. RoutingWindow
    // overrides this again to get the real routing.
    void OnCommand(TMessage& m, rv::FwParamOnCommand& p) override {
        if (!recording) return FwWindow::OnCommand(m, p);
        Note("OnCommand " + std::to_string(p.nID) + " " + HexNumber(UINT_PTR(p.hCtl)) + " " + std::to_string(p.nCode));
    }
    void OnSysCommand(TMessage& m, rv::FwParamOnSysCommand& p) override {
        if (!recording) return FwWindow::OnSysCommand(m, p);
        Note("OnSysCommand " + HexNumber(p.wCmdType) + " " + std::to_string(p.xPos) + " " + std::to_string(p.yPos));
    }
    // The record splits WParam: 0x00010002 gives the mode 2 from the low word and the minimized
    // flag 1 from the high word, noted as "OnActivate 2 1" and the window handle from LParam.
    void OnActivate(TMessage& m, rv::FwParamOnActivate& p) override {
        if (!recording) return FwWindow::OnActivate(m, p);
        Note("OnActivate " + std::to_string(p.nActivateMode) + " " + std::to_string(p.bMinimized) + " " +
             HexNumber(UINT_PTR(p.hWindow)));
    }
    void OnTimer(TMessage& m, rv::FwParamOnTimer& p) override {
        if (!recording) return FwWindow::OnTimer(m, p);
        Note("OnTimer " + std::to_string(p.nTimer) + " " + HexNumber(reinterpret_cast<UINT_PTR>(p.pfnTimerProc)));
    }
    void OnMove(TMessage& m, rv::FwParamOnMove& p) override {
        if (!recording) return FwWindow::OnMove(m, p);
        Note("OnMove " + std::to_string(p.x) + " " + std::to_string(p.y));
    }
    void OnSize(TMessage& m, rv::FwParamOnSize& p) override {
        if (!recording) return FwWindow::OnSize(m, p);
        Note("OnSize " + std::to_string(p.nSizeType) + " " + std::to_string(p.nWidth) + " " +
             std::to_string(p.nHeight));
    }
    void OnEnterIdle(TMessage& m, rv::FwParamOnEnterIdle& p) override {
        if (!recording) return FwWindow::OnEnterIdle(m, p);
        Note("OnEnterIdle " + std::to_string(p.nSource) + " " + HexNumber(UINT_PTR(p.hWnd)));
    }
    void OnInitMenu(TMessage& m, rv::FwParamOnInitMenu& p) override {
        if (!recording) return FwWindow::OnInitMenu(m, p);
        Note("OnInitMenu " + HexNumber(UINT_PTR(p.hMenu)));
    }
    void OnInitMenuPopup(TMessage& m, rv::FwParamOnInitMenuPopup& p) override {
        if (!recording) return FwWindow::OnInitMenuPopup(m, p);
        Note("OnInitMenuPopup " + HexNumber(UINT_PTR(p.hMenu)) + " " + std::to_string(p.nIndex) + " " +
             std::to_string(p.bSystemMenu));
    }
    void OnInitDialog(TMessage& m) override {
        if (!recording) return FwWindow::OnInitDialog(m);
        Note("OnInitDialog");
    }
    // The cast to UINT prints just the low 32 bits of the key data, so an LParam of 0xC0010001 is
    // noted as "0xc0010001" whatever the width of the field.
    void OnKeyDown(TMessage& m, rv::FwParamOnKey& p) override {
        if (!recording) return FwWindow::OnKeyDown(m, p);
        Note("OnKeyDown " + std::to_string(p.nVKCode) + " " + HexNumber(UINT(p.nKeyData)));
    }
    void OnKeyUp(TMessage& m, rv::FwParamOnKey& p) override {
        if (!recording) return FwWindow::OnKeyUp(m, p);
        Note("OnKeyUp " + std::to_string(p.nVKCode) + " " + HexNumber(UINT(p.nKeyData)));
    }
    // The message number is noted because this one handler serves a range: the table expects it
    // for WM_USER (0x400) up to 0x7FFF, while 0x8000 goes to WndProc.
    void OnUser(TMessage& m) override {
        if (!recording) return FwWindow::OnUser(m);
        Note("OnUser " + HexNumber(m.Msg));
    }
    void OnMouseButtonDown(TMessage& m, rv::FwParamMouseState& p) override {
        if (!recording) return FwWindow::OnMouseButtonDown(m, p);
        Note("OnMouseButtonDown " + Mouse(p));
    }
    void OnMouseButtonUp(TMessage& m, rv::FwParamMouseState& p) override {
        if (!recording) return FwWindow::OnMouseButtonUp(m, p);
        Note("OnMouseButtonUp " + Mouse(p));
    }
    void OnMouseButtonDblclk(TMessage& m, rv::FwParamMouseState& p) override {
        if (!recording) return FwWindow::OnMouseButtonDblclk(m, p);
        Note("OnMouseButtonDblclk " + Mouse(p));
    }
    // Notes and forwards regardless of `recording`. The table expects the single entry "WndProc
    // 0x200" for WM_MOUSEMOVE, so a call of this handler for that message would show up as an
    // extra entry.
    void OnMouseMove(TMessage& m, rv::FwParamMouseState& p) override { Note("OnMouseMove"); FwWindow::OnMouseMove(m, p); }
    void OnPaint(TMessage& m) override {
        if (!recording) return FwWindow::OnPaint(m);
        Note("OnPaint");
    }
    // Unlike most handlers here, this one forwards even while recording, so default processing
    // still takes place. That lets a test see both the note and the effect, such as a taken-over
    // window's own procedure getting the message.
    void WndProc(TMessage& m) override {
        if (recording) Note("WndProc " + HexNumber(m.Msg));
        FwWindow::WndProc(m);
    }

protected:
    using FwWindow::FwWindow;

private:
    // Gives the held keys in hex, then the button, then the position. In the expected texts the
    // buttons are 0 for left, 1 for middle and 2 for right: WM_RBUTTONDOWN with MK_RBUTTON and
    // MK_SHIFT at (5, 6) becomes "0x6 2 5 6".
    static std::string Mouse(const rv::FwParamMouseState& p) {
        return HexNumber(p.nKeys) + " " + std::to_string(p.nButton) + " " + std::to_string(p.ptPos.X) + " " +
               std::to_string(p.ptPos.Y);
    }
};

// A window object of class Window (a recording window by default), created:
// top-level and hidden without a parent.
template <class Window = RecordingWindow>
std::unique_ptr<Window> CreatedWindow(rv::FwInterfaceObject* parent = nullptr) {
    // The check below is an EXPECT, since the ASSERT macros of GoogleTest return without a value
    // and cannot be used in a function that returns one. On failure the caller gets an object
    // whose hWindow is null.
    auto window = FwNew<Window>(parent, L"created");
    window->CreateWindow();
    EXPECT_NE(nullptr, window->hWindow);
    return window;
}

// Destroys a created window without a parent and takes the quit message its
// end posts.
template <class Window>
void DestroyTopLevel(std::unique_ptr<Window>& window) {
    // The pointer is taken by reference, so the caller's own pointer is null afterwards. The quit
    // message must be taken here: it would otherwise stay in the thread's queue and be found by
    // the next case's check.
    window.reset();
    EXPECT_TRUE(TakeQuitMessage());
}

using WindowTest = WindowingTest;

// Each row is one message sent straight to the window, with the one log entry it must cause. The
// whole log is compared, so a second handler, or default processing after a handler, fails the row
// too.
TEST_F(WindowTest, EachMessageOfTheTableReachesItsHandlerWithItsRecord) {
    struct Case {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        const char* expected;
    };
    // Coordinates are decoded in two ways. WM_MOVE reads its words as unsigned, so -5 (0xFFFB) is
    // noted as 65531, while the mouse records keep the sign and -3 stays -3. The last rows have no
    // handler of their own in the dispatch and so arrive in WndProc.
    const Case cases[] = {
        {WM_CREATE, 0, 0, "OnCreate"},
        {WM_DESTROY, 0, 0, "OnDestroy"},
        {WM_MOVE, 0, MAKELPARAM(10, 20), "OnMove 10 20"},
        {WM_MOVE, 0, MAKELPARAM(-5, 20), "OnMove 65531 20"},
        {WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(640, 480), "OnSize 2 640 480"},
        {WM_ACTIVATE, 0x00010002, 0x1234, "OnActivate 2 1 0x1234"},
        {WM_ACTIVATE, WA_ACTIVE, 0, "OnActivate 1 0 0x0"},
        {WM_PAINT, 0, 0, "OnPaint"},
        {WM_CLOSE, 0, 0, "OnClose"},
        {WM_KEYDOWN, VK_F5, 0x003F0001, "OnKeyDown 116 0x3f0001"},
        {WM_KEYUP, VK_ESCAPE, LPARAM(0xC0010001), "OnKeyUp 27 0xc0010001"},
        {WM_INITDIALOG, 0, 0, "OnInitDialog"},
        {WM_COMMAND, MAKEWPARAM(300, 5), 0x4444, "OnCommand 300 0x4444 5"},
        {WM_COMMAND, MAKEWPARAM(65535, 65535), 0, "OnCommand 65535 0x0 65535"},
        {WM_SYSCOMMAND, SC_MOVE, MAKELPARAM(100, 200), "OnSysCommand 0xf010 100 200"},
        {WM_TIMER, 7, 0x4321, "OnTimer 7 0x4321"},
        {WM_INITMENU, 0x5678, 0, "OnInitMenu 0x5678"},
        {WM_INITMENUPOPUP, 0x5678, MAKELPARAM(3, 1), "OnInitMenuPopup 0x5678 3 1"},
        {WM_INITMENUPOPUP, 0x5678, MAKELPARAM(4, 0), "OnInitMenuPopup 0x5678 4 0"},
        {WM_ENTERIDLE, MSGF_MENU, 0x9ABC, "OnEnterIdle 2 0x9abc"},
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-3, 10), "OnMouseButtonDown 0x1 0 -3 10"},
        {WM_LBUTTONUP, 0, MAKELPARAM(4, -7), "OnMouseButtonUp 0x0 0 4 -7"},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(1, 2), "OnMouseButtonDblclk 0x1 0 1 2"},
        {WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELPARAM(5, 6), "OnMouseButtonDown 0x6 2 5 6"},
        {WM_RBUTTONUP, 0, MAKELPARAM(5, 6), "OnMouseButtonUp 0x0 2 5 6"},
        {WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(5, 6), "OnMouseButtonDblclk 0x2 2 5 6"},
        {WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(7, 8), "OnMouseButtonDown 0x10 1 7 8"},
        {WM_MBUTTONUP, 0, MAKELPARAM(7, 8), "OnMouseButtonUp 0x0 1 7 8"},
        {WM_MBUTTONDBLCLK, MK_MBUTTON, MAKELPARAM(7, 8), "OnMouseButtonDblclk 0x10 1 7 8"},
        {WM_USER, 0, 0, "OnUser 0x400"},
        {0x7FFF, 0, 0, "OnUser 0x7fff"},
        {0x8000, 0, 0, "WndProc 0x8000"},
        {WM_MOUSEMOVE, 0, MAKELPARAM(1, 1), "WndProc 0x200"},
        {WM_NULL, 0, 0, "WndProc 0x0"},
        {WM_GETTEXTLENGTH, 0, 0, "WndProc 0xe"},
    };
    // One window serves all rows, although WM_DESTROY, WM_CLOSE and made-up handles are among
    // them: while recording, the handlers just note these and pass nothing on, so the window is
    // unharmed.
    auto window = CreatedWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        window->log.clear();
        window->recording = true;
        SendMessageW(window->hWindow, c.msg, c.wParam, c.lParam);
        // Has to be off again before the window is destroyed below, so that its real end gets
        // FwWindow's treatment and the quit message is posted.
        window->recording = false;
        EXPECT_EQ(std::vector<std::string>{c.expected}, window->log);
    }
    DestroyTopLevel(window);
}

TEST_F(WindowTest, AHandlersResultIsWhatTheWindowProcedureReturns) {
    class Answering : public RecordingWindow {
    public:
        // The answer depends on WParam, so 21 must come back as 42. A fixed or default result of 0
        // could not pass for it.
        void OnUser(TMessage& m) override { m.Result = LRESULT(m.WParam * 2); }

    protected:
        using RecordingWindow::RecordingWindow;
    };
    auto window = FwNew<Answering>(nullptr, L"answering");
    window->CreateWindow();
    EXPECT_EQ(42, SendMessageW(window->hWindow, WM_USER + 1, 21, 0));
    window.reset();
    EXPECT_TRUE(TakeQuitMessage());
}

// Handlers that note which list they were registered in.
void ControlHandler(FwWindow& w, TMessage&) { static_cast<RecordingWindow&>(w).Note("control"); }
// The downcast in these three handlers holds because the tests register them on RecordingWindow
// objects or classes derived from it. Registering them on a plain FwWindow would be undefined
// behaviour.
void MenuHandler(FwWindow& w, TMessage&) { static_cast<RecordingWindow&>(w).Note("menu"); }
void AcceleratorHandler(FwWindow& w, TMessage&) { static_cast<RecordingWindow&>(w).Note("accelerator"); }

// A recording window whose commands take FwWindow's route.
class RoutingWindow : public RecordingWindow {
public:
    // Skips RecordingWindow::OnCommand, which would note the command and stop there. Recording can
    // thus stay on during routing, and a command that no handler takes shows up through the note
    // in WndProc.
    void OnCommand(TMessage& m, rv::FwParamOnCommand& p) override { FwWindow::OnCommand(m, p); }

protected:
    using RecordingWindow::RecordingWindow;
};

// Separate bits, so that a case can name several lists at once: kMenuList | kAcceleratorList is 6
// and leaves out the control list.
enum : unsigned { kControlList = 1, kMenuList = 2, kAcceleratorList = 4 };

// Registers the same ID in each chosen list, each with a handler that notes a different word. The
// word in the log then tells which list the routing used.
void RegisterHandlers(FwWindow& window, int id, unsigned lists) {
    if (lists & kControlList) window.AddControlHandler(id, &ControlHandler);
    if (lists & kMenuList) window.AddMenuHandler(id, &MenuHandler);
    if (lists & kAcceleratorList) window.AddAcceleratorHandler(id, &AcceleratorHandler);
}

constexpr unsigned kAllLists = kControlList | kMenuList | kAcceleratorList;
// The entry left when no handler matched and the command went on to default processing; 0x111 is
// WM_COMMAND.
const char kDefault[] = "WndProc 0x111";

TEST_F(WindowTest, CommandsAreRoutedByControlMenuAndAccelerator) {
    // A plain number, not the handle of a window. For these cases what counts is that it is not
    // null, which marks the command as coming from a control.
    const HWND kControl = reinterpret_cast<HWND>(0x4444);
    struct Case {
        const char* name;
        // An int, wider than the 16 bits a command message can carry, so that a case can register
        // an ID which no message is able to name.
        int registeredID;
        unsigned lists;
        WPARAM sentID;
        HWND hCtl;
        WORD code;
        const char* expected;
    };
    // A control handle selects the control list whatever the code. Without one, code 0 selects the
    // menu list, and code 1 the accelerator list with the menu list as fallback; code 2 goes to
    // default processing. IDs are not cut when compared: 70000 is sent as 4464 and finds nothing,
    // and -1 is sent as 65535, which matches a handler registered for 65535 but not one for -1.
    const Case cases[] = {
        {"control, click", 40, kAllLists, 40, kControl, 0, "control"},
        {"control, other notification", 40, kControlList, 40, kControl, EN_CHANGE, "control"},
        {"control, only a menu handler", 40, kMenuList | kAcceleratorList, 40, kControl, 0, kDefault},
        {"menu", 40, kAllLists, 40, nullptr, 0, "menu"},
        {"menu, only a control handler", 40, kControlList | kAcceleratorList, 40, nullptr, 0, kDefault},
        {"accelerator", 40, kAllLists, 40, nullptr, 1, "accelerator"},
        {"accelerator, only a menu handler", 40, kMenuList, 40, nullptr, 1, "menu"},
        {"accelerator, only a control handler", 40, kControlList, 40, nullptr, 1, kDefault},
        {"code 2 without control", 40, kAllLists, 40, nullptr, 2, kDefault},
        {"another ID", 40, kAllLists, 41, kControl, 0, kDefault},
        {"ID 70000 never matches", 70000, kAllLists, 70000 & 0xFFFF, kControl, 0, kDefault},
        {"ID -1 never matches", -1, kAllLists, 0xFFFF, nullptr, 0, kDefault},
        {"ID 65535", 65535, kAllLists, 0xFFFF, nullptr, 0, "menu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each row, since registered handlers stay in the object's lists and
        // would answer the commands of later rows.
        auto window = CreatedWindow<RoutingWindow>();
        RegisterHandlers(*window, c.registeredID, c.lists);
        window->log.clear();
        window->recording = true;
        const LRESULT result = SendMessageW(window->hWindow, WM_COMMAND, MAKEWPARAM(c.sentID, c.code),
                                            reinterpret_cast<LPARAM>(c.hCtl));
        window->recording = false;
        EXPECT_EQ(std::vector<std::string>{c.expected}, window->log);
        // Zero is expected on every route, whether a handler took the command or default
        // processing did.
        EXPECT_EQ(0, result);
        DestroyTopLevel(window);
    }
}

TEST_F(WindowTest, SimulatedCommandsArePostedAndRouted) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing; the
        // window comes in as the argument.
        void (*simulate)(FwWindow&);
        const char* expected;
    };
    // The last two rows go past 16 bits. The ID 40 + 0x10000 (65576) is cut back to 40 and finds
    // its menu handler. The code 0x10001 is cut to 1, which without a control means an
    // accelerator.
    const Case cases[] = {
        {"menu", [](FwWindow& w) { w.SimulateMenu(40); }, "menu"},
        {"accelerator", [](FwWindow& w) { w.SimulateAccelerator(40); }, "accelerator"},
        {"control", [](FwWindow& w) { w.SimulateCommand(reinterpret_cast<HWND>(0x4444), 40, 0); }, "control"},
        {"ID cut to 16 bits", [](FwWindow& w) { w.SimulateMenu(40 + 0x10000); }, "menu"},
        {"code cut to 16 bits", [](FwWindow& w) { w.SimulateCommand(nullptr, 40, 0x10001); }, "accelerator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = CreatedWindow<RoutingWindow>();
        RegisterHandlers(*window, 40, kAllLists);
        // Recording stays off in this test. The registered handlers note their word regardless,
        // while a command that reached no handler would leave the log empty and fail the
        // comparison.
        window->log.clear();
        c.simulate(*window);
        EXPECT_TRUE(window->log.empty()) << "posted, not sent";
        // The command is still in the queue until this call dispatches it. The empty log just
        // before it is what tells a posted message from a sent one.
        fwtest::Pump();
        EXPECT_EQ(std::vector<std::string>{c.expected}, window->log);
        DestroyTopLevel(window);
    }
}

TEST_F(WindowTest, RegisteringAgainForAnIDReplacesTheHandler) {
    auto window = CreatedWindow<RoutingWindow>();
    // ControlHandler goes into the menu list on purpose: if the later registration for 40 did not
    // replace it, the command would log "control" instead of "menu".
    window->AddMenuHandler(40, &ControlHandler);
    window->AddMenuHandler(41, &ControlHandler);
    window->AddMenuHandler(40, &MenuHandler);
    // Three registrations for two different IDs must leave two entries, 40 and 41. A third would
    // mean that the old handler for 40 was still in the list.
    EXPECT_EQ(2, window->Handlers(1));
    window->log.clear();
    SendMessageW(window->hWindow, WM_COMMAND, MAKEWPARAM(40, 0), 0);
    EXPECT_EQ(std::vector<std::string>{"menu"}, window->log);
    DestroyTopLevel(window);
}

TEST_F(WindowTest, TheObjectIsAssociatedAtNCCreateAndEarlierMessagesGoToTheSystem) {
    class FirstSeen : public FwWindow {
    public:
        std::vector<UINT> seen;
        bool associatedAtFirst = false;
        void WndProc(TMessage& m) override {
            // Evaluated for the first message alone, while `seen` is still empty. Both directions
            // must already hold by then: the object knows its handle, and the handle leads back to
            // this object.
            if (seen.empty()) associatedAtFirst = hWindow && rv::GetWindowSelf(hWindow) == this;
            seen.push_back(m.Msg);
            FwWindow::WndProc(m);
        }
        void OnCreate(TMessage& m) override {
            // WM_CREATE has a handler of its own, so it is noted here as well as in WndProc.
            // Should it reach both, the second entry does no harm: the test looks at the first
            // entry and at whether a message occurs at all.
            seen.push_back(m.Msg);
            FwWindow::OnCreate(m);
        }

    protected:
        using FwWindow::FwWindow;
    };
    // Has to exist before CreateWindow, since the messages of interest are sent during creation.
    // The handle to filter them by is known only afterwards, hence the later call of To.
    fwtest::SentMessages sent;
    auto window = FwNew<FirstSeen>(nullptr, L"first seen");
    window->CreateWindow();
    ASSERT_NE(nullptr, window->hWindow);
    const std::vector<UINT> toWindow = sent.To(window->hWindow);
    ASSERT_FALSE(window->seen.empty());
    EXPECT_EQ(UINT(WM_NCCREATE), window->seen.front()) << "the first message the object sees";
    EXPECT_TRUE(window->associatedAtFirst);
    // What the window got before WM_NCCREATE (WM_GETMINMAXINFO for a
    // top-level window) went to the system's procedure, not to the object.
    std::vector<UINT> before;
    // Keeps what was sent ahead of WM_NCCREATE, in order. The object must not have noted any of
    // these.
    for (UINT m : toWindow) {
        if (m == WM_NCCREATE) break;
        before.push_back(m);
    }
    // Without this check an empty list would make the loop below pass with nothing compared.
    EXPECT_FALSE(before.empty()) << "a top-level window gets messages before WM_NCCREATE";
    for (UINT m : before)
        EXPECT_EQ(window->seen.end(), std::find(window->seen.begin(), window->seen.end(), m)) << HexNumber(m);
    window.reset();
    EXPECT_TRUE(TakeQuitMessage());
}

TEST_F(WindowTest, ACreationParameterFromElsewherePlantsNoObject) {
    // This object never creates a window; its pointer is merely offered as a creation parameter.
    // Having been constructed, it and `owner` also keep the window class registered, which the
    // direct CreateWindowExW call needs.
    auto victim = FwNew<RecordingWindow>(nullptr, L"victim");
    auto owner = CreatedWindow();
    // A window of the windowing layer's class that the windowing layer is not creating.
    HWND foreign = CreateWindowExW(0, rv::kFwWindowClassName, L"foreign", WS_OVERLAPPED, 0, 0, 50, 50, nullptr,
                                   nullptr, rv::FwModuleInstance(), victim.get());
    ASSERT_NE(nullptr, foreign);
    // The window is of the right class and carries a pointer to a real object, yet no association
    // may arise, because the creation was not started by that object.
    EXPECT_EQ(nullptr, rv::GetWindowSelf(foreign));
    EXPECT_EQ(nullptr, victim->hWindow);
    DestroyWindow(foreign);
    // A second WM_NCCREATE to a window that has its object.
    CREATESTRUCTW forged{};
    // Same pointer by the other way in: a WM_NCCREATE sent to a finished window. It must neither
    // replace the present owner nor give the victim a handle.
    forged.lpCreateParams = victim.get();
    SendMessageW(owner->hWindow, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&forged));
    EXPECT_EQ(owner.get(), rv::GetWindowSelf(owner->hWindow));
    EXPECT_EQ(nullptr, victim->hWindow);
    // OnNCCreate notes without recording, so an empty log shows that neither attempt was
    // dispatched to the victim.
    EXPECT_TRUE(victim->log.empty());
    DestroyTopLevel(owner);
}

TEST_F(WindowTest, DestroyingTheWindowGivesItUp) {
    class Watcher : public RecordingWindow {
    public:
        // Starts at -1, so a run that never reaches the reading in OnDestroy fails the later
        // comparison with 0.
        LONG_PTR storedAfterDestroy = -1;
        void OnDestroy(TMessage& m) override {
            // Copied before the base call, because the object may have given up hWindow by the
            // time that call returns.
            const HWND window = hWindow;
            RecordingWindow::OnDestroy(m);
            // Reads the first of the window's extra bytes, which belong to the window class. It is
            // skipped for a taken-over window, whose class is a different one.
            if (!IsSubclassed() && window) storedAfterDestroy = GetWindowLongPtrW(window, 0);
        }

    protected:
        using RecordingWindow::RecordingWindow;
    };
    // A parent object that has no window must count the same as no parent at all: in both cases
    // the window is the top one and its end posts the quit message.
    enum class ParentKind { kNone, kWithoutWindow, kWithWindow };
    struct Case {
        const char* name;
        bool takenOver;
        ParentKind parent;
        bool quitPosted;
    };
    const Case cases[] = {
        {"created, no parent", false, ParentKind::kNone, true},
        {"created, parent without window", false, ParentKind::kWithoutWindow, true},
        {"created, parent window", false, ParentKind::kWithWindow, false},
        {"taken over, no parent", true, ParentKind::kNone, true},
        {"taken over, parent window", true, ParentKind::kWithWindow, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainWindow host(WS_OVERLAPPED);
        rv::FwInterfaceObject parent;
        parent.hWindow = c.parent == ParentKind::kWithWindow ? host.Get() : nullptr;
        auto window = FwNew<Watcher>(c.parent == ParentKind::kNone ? nullptr : &parent, L"destroyed");
        // Made in every row but taken over only in some. With a parent window it is a child of the
        // host, so its style and parent match what the row describes.
        fwtest::OwnProcWindow own(c.parent == ParentKind::kWithWindow ? WS_CHILD : WS_OVERLAPPED,
                                  parent.hWindow);
        HWND handle = nullptr;
        if (c.takenOver) {
            window->Subclass(own.Get());
            handle = own.Get();
        } else {
            window->CreateWindow();
            handle = window->hWindow;
            // Plants a value other than zero, so that the 0 read after OnDestroy can come only
            // from clearing and not from bytes that were zero all along.
            SetWindowLongPtrW(handle, 0, 0x5A5A);
        }
        ASSERT_NE(nullptr, handle);
        // The window is destroyed directly, not through the object. The object has to learn of it
        // from the messages and drop its handle and its take-over by itself.
        DestroyWindow(handle);
        EXPECT_EQ(nullptr, window->hWindow);
        EXPECT_FALSE(window->IsSubclassed());
        // Starts at -1 so that the expected 0 shows the exit code was really delivered.
        int exitCode = -1;
        EXPECT_EQ(c.quitPosted, TakeQuitMessage(&exitCode));
        if (c.quitPosted) {
            EXPECT_EQ(0, exitCode);
        }
        if (c.takenOver) {
            const std::vector<UINT>& got = own.Received();
            EXPECT_NE(got.end(), std::find(got.begin(), got.end(), UINT(WM_DESTROY)))
                << "the window's own procedure learns of its end";
            EXPECT_NE(got.end(), std::find(got.begin(), got.end(), UINT(WM_NCDESTROY)));
        } else {
            EXPECT_EQ(0, window->storedAfterDestroy) << "the stored value is cleared";
        }
        // The window is gone and its quit message already taken, so a quit message now would mean
        // that the object had acted on the dead window a second time.
        window.reset();
        EXPECT_FALSE(TakeQuitMessage()) << "destroying the object destroys nothing more";
    }
}

TEST_F(WindowTest, AChildWindowNeverPostsTheQuitMessage) {
    struct Case {
        const char* name;
        bool takenOver;  // else an Fw child of an Fw window
    };
    const Case cases[] = {
        {"Fw child, destroyed with its Fw parent", false},
        {"child window taken over by an object without a parent", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host window keeps the windowing layer parent from posting it itself.
        PlainWindow host(WS_OVERLAPPED);
        rv::FwInterfaceObject hostObject;
        hostObject.hWindow = host.Get();
        auto parent = CreatedWindow(&hostObject);
        auto child = FwNew<RecordingWindow>(c.takenOver ? nullptr : parent.get(), L"child");
        // Created in both rows as a child of the parent's window, but used only in the row that
        // takes it over. There the object has no parent object, so only the window's child style
        // tells that the application should not quit.
        PlainWindow plainChild(WS_CHILD, parent->hWindow);
        if (c.takenOver)
            ASSERT_TRUE(child->Subclass(plainChild.Get()));
        else
            child->CreateWindow();
        ASSERT_NE(nullptr, child->hWindow);
        ASSERT_TRUE(GetWindowLongPtrW(child->hWindow, GWL_STYLE) & WS_CHILD);
        // Windows destroys the children together with their parent, so the child object is told of
        // an end that it did not start.
        DestroyWindow(parent->hWindow);
        EXPECT_EQ(nullptr, child->hWindow);
        EXPECT_FALSE(TakeQuitMessage());
    }
}

TEST_F(WindowTest, AnFwWindowIsNotTakenOver) {
    auto created = CreatedWindow();
    fwtest::OwnProcWindow own;
    auto first = FwNew<RecordingWindow>(nullptr, L"first");
    ASSERT_TRUE(first->Subclass(own.Get()));
    struct Case {
        const char* name;
        HWND window;
        // The object that must still be associated with the window after the refused attempt.
        RecordingWindow* owner;
    };
    const Case cases[] = {
        {"a window an Fw object created", created->hWindow, created.get()},
        {"a window another Fw object took over", own.Get(), first.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto second = FwNew<RecordingWindow>(nullptr, L"second");
        EXPECT_FALSE(second->Subclass(c.window));
        EXPECT_FALSE(second->IsSubclassed());
        EXPECT_EQ(nullptr, second->hWindow);
        EXPECT_EQ(c.owner, rv::GetWindowSelf(c.window));
        // Messages still reach the window's own object, once.
        c.owner->log.clear();
        c.owner->recording = true;
        SendMessageW(c.window, WM_USER + 1, 0, 0);
        c.owner->recording = false;
        // Exactly one entry: none would mean that the refused attempt cut the owner off, and two
        // that the message went through the dispatch twice.
        EXPECT_EQ(std::vector<std::string>{"OnUser 0x401"}, c.owner->log);
    }
    // The window is given back while it still exists, so `first` ends later without destroying it.
    // The quit message taken on the next line then belongs to `created`.
    first->SubclassRevert();
    DestroyTopLevel(created);
}

TEST_F(WindowTest, TakingOverAWindowAndGivingItBack) {
    fwtest::OwnProcWindow own;
    fwtest::OwnProcWindow other;
    auto window = FwNew<RecordingWindow>(nullptr, L"taking over");
    EXPECT_TRUE(window->Subclass(own.Get()));
    EXPECT_TRUE(window->IsSubclassed());
    EXPECT_EQ(own.Get(), window->hWindow);
    EXPECT_EQ(window.get(), rv::GetWindowSelf(own.Get()));
    // Taking over replaces the window's procedure by the windowing layer's own, the same one its
    // window class uses. The earlier procedure has to be remembered for passing messages on and
    // for giving the window back.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&rv::Window_WndProc), GetWindowLongPtrW(own.Get(), GWLP_WNDPROC));

    // A second take-over changes nothing.
    EXPECT_FALSE(window->Subclass(other.Get()));
    EXPECT_EQ(own.Get(), window->hWindow);
    EXPECT_EQ(nullptr, rv::GetWindowSelf(other.Get()));

    // The object's handlers first, then the window's own procedure.
    window->recording = true;
    // WM_MOUSEMOVE has no handler in the dispatch, so it goes to WndProc and from there to the
    // window's own procedure. Both sides must have seen it.
    SendMessageW(own.Get(), WM_MOUSEMOVE, 0, 0);
    window->recording = false;
    EXPECT_EQ(std::vector<std::string>{"WndProc 0x200"}, window->log);
    EXPECT_EQ(UINT(WM_MOUSEMOVE), own.Received().back());

    // A handler that takes the message keeps it from the window's procedure.
    window->AddMenuHandler(40, &MenuHandler);
    // Comparing the count before and after shows that the handled command was not passed on.
    // Looking at the last message received could not prove that nothing was added.
    const std::size_t receivedBefore = own.Received().size();
    SendMessageW(own.Get(), WM_COMMAND, MAKEWPARAM(40, 0), 0);
    EXPECT_EQ(receivedBefore, own.Received().size());

    window->SubclassRevert();
    EXPECT_FALSE(window->IsSubclassed());
    EXPECT_EQ(nullptr, window->hWindow);
    // The exact earlier procedure must be back, and the property holding the object must be gone,
    // or later messages could lead to an object that no longer exists.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(fwtest::OwnProcWindow::Procedure()),
              GetWindowLongPtrW(own.Get(), GWLP_WNDPROC));
    EXPECT_EQ(nullptr, GetPropW(own.Get(), rv::kFwSelfProperty)) << "null after giving it back";
    window->log.clear();
    SendMessageW(own.Get(), WM_USER, 0, 0);
    EXPECT_TRUE(window->log.empty());
    EXPECT_EQ(UINT(WM_USER), own.Received().back());

    // Giving back twice does nothing; the object no longer destroys the window.
    window->SubclassRevert();
    // After giving the window back the object has no handle left, so its end must leave the window
    // alive; `own` still needs it.
    window.reset();
    EXPECT_TRUE(IsWindow(own.Get()));
}

TEST_F(WindowTest, InitialFocusGoesToTheWindowOrTheNextTabStopAfterIt) {
    // Siblings in creation order: the Fw window, then the others.
    struct Case {
        const char* name;
        bool windowCanTakeFocus;
        DWORD secondStyle;
        DWORD thirdStyle;
        int expected;  // 0 the window, 2 or 3 that sibling, -1 none
    };
    // Two rules show here. Of several tab stops the one nearest after the window wins, so the
    // third row expects 2. When none of the siblings is a tab stop, the one directly after the
    // window gets the focus all the same.
    const Case cases[] = {
        {"the window takes it", true, 0, WS_TABSTOP, 0},
        {"first tab stop after it", false, 0, WS_TABSTOP, 3},
        {"the nearer tab stop", false, WS_TABSTOP, WS_TABSTOP, 2},
        {"no tab stop: the window right after it", false, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainWindow host(WS_OVERLAPPED);
        rv::FwInterfaceObject parent;
        parent.hWindow = host.Get();
        auto window = FwNew<RecordingWindow>(&parent, L"focus");
        window->CreateWindow();
        ASSERT_NE(nullptr, window->hWindow);
        // A disabled window cannot take the keyboard focus, which forces the search among its
        // siblings.
        if (!c.windowCanTakeFocus) EnableWindow(window->hWindow, FALSE);
        // Both siblings must be created after the Fw window, since the search runs forward from it
        // in sibling order.
        PlainWindow second(WS_CHILD | WS_VISIBLE | c.secondStyle, host.Get(), 2);
        PlainWindow third(WS_CHILD | WS_VISIBLE | c.thirdStyle, host.Get(), 3);
        // Clears the focus, so that whatever GetFocus reports afterwards was set by the handling
        // of WM_INITDIALOG.
        SetFocus(nullptr);
        SendMessageW(window->hWindow, WM_INITDIALOG, 0, 0);
        const HWND expected = c.expected == 0 ? window->hWindow : c.expected == 2 ? second.Get() : third.Get();
        EXPECT_EQ(expected, GetFocus());
        // The parent has a window here, so the end of this child posts no quit message and there
        // is none to take.
        window.reset();
    }
}

TEST_F(WindowTest, InitialFocusWithoutAnyWindowAfterItLeavesNoFocus) {
    PlainWindow host(WS_OVERLAPPED);
    rv::FwInterfaceObject parent;
    parent.hWindow = host.Get();
    auto window = FwNew<RecordingWindow>(&parent, L"focus");
    window->CreateWindow();
    // The window is disabled and has no siblings, so the search finds nothing. The focus must then
    // stay empty and must not fall to the host.
    EnableWindow(window->hWindow, FALSE);
    SetFocus(nullptr);
    SendMessageW(window->hWindow, WM_INITDIALOG, 0, 0);
    EXPECT_EQ(nullptr, GetFocus());
}

TEST_F(WindowTest, TwoObjectsOfTheClassBothCreateWindows) {
    auto first = FwNew<RecordingWindow>(nullptr, L"first");
    auto second = FwNew<RecordingWindow>(nullptr, L"second");
    // Status 0 means that the object got its window class. The second object shares a class the
    // first has already registered, and that must not count as a failure.
    EXPECT_EQ(0, first->Status);
    EXPECT_EQ(0, second->Status);
    first->CreateWindow();
    second->CreateWindow();
    EXPECT_NE(nullptr, first->hWindow);
    EXPECT_NE(nullptr, second->hWindow);
    // The first object goes while the second's window lives: the class stays.
    first.reset();
    EXPECT_TRUE(TakeQuitMessage());
    second->recording = true;
    SendMessageW(second->hWindow, WM_USER, 0, 0);
    EXPECT_EQ(std::vector<std::string>{"OnUser 0x400"}, second->log);
    second->recording = false;
    second.reset();
    EXPECT_TRUE(TakeQuitMessage());
}

TEST_F(WindowTest, TheClassStaysWhileAnotherObjectHoldsIt) {
    auto first = FwNew<RecordingWindow>(nullptr, L"first");
    auto second = FwNew<RecordingWindow>(nullptr, L"second");
    // No window was created, so no quit message results. The object gives up its hold on the class
    // while `second` still has one, and `second` must be able to create a window from it.
    first.reset();
    WNDCLASSW wndClass{};
    EXPECT_TRUE(GetClassInfoW(rv::FwModuleInstance(), rv::kFwWindowClassName, &wndClass));
    second->CreateWindow();
    EXPECT_NE(nullptr, second->hWindow);
    second.reset();
    EXPECT_TRUE(TakeQuitMessage());
    EXPECT_FALSE(GetClassInfoW(rv::FwModuleInstance(), rv::kFwWindowClassName, &wndClass))
        << "the last object to hold the class gives it up";
}

TEST_F(WindowTest, AnObjectCreatesItsWindowAgainAfterUnregister) {
    auto window = FwNew<RecordingWindow>(nullptr, L"registered again");
    // Gives up the class obtained at construction. CreateWindow has to notice this and register
    // again, or the creation would fail for want of a class.
    window->Unregister();
    window->CreateWindow();
    EXPECT_NE(nullptr, window->hWindow);
    DestroyTopLevel(window);
}

// The class name the next Unregistrable object registers with.
const wchar_t* g_unregistrableName = nullptr;

// A class that cannot be registered, and one named by an atom instead of a
// text (refused: the object holds class names as texts, and the class the
// atom names is not its own), leave the object without a window.
TEST_F(WindowTest, FailedRegistrationCreatesNothing) {
    class Unregistrable : public FwWindow {
    public:
        // Sets the name alone and does not call the base. It is used during registration, so the
        // global must hold the wanted name before an object is made.
        void GetWindowClass(WNDCLASSW& wndClass) override { wndClass.lpszClassName = g_unregistrableName; }

    protected:
        using FwWindow::FwWindow;
    };
    // A real class that the test owns, registered so that there is a valid atom to offer. The
    // objects below must refuse it, and must also leave it registered when they end.
    WNDCLASSW own{};
    own.lpfnWndProc = DefWindowProcW;
    own.hInstance = rv::FwModuleInstance();
    own.lpszClassName = L"FwTestAtomClass";
    const ATOM atom = RegisterClassW(&own);
    ASSERT_NE(0, atom);
    const wchar_t* const names[] = {L"", MAKEINTATOM(atom)};
    for (const wchar_t* name : names) {
        // The name itself cannot be printed: MAKEINTATOM puts a small number in the pointer, and
        // reading it as text would access an invalid address. IS_INTRESOURCE recognises such a
        // value.
        SCOPED_TRACE(IS_INTRESOURCE(name) ? "atom" : "empty name");
        // Set before FwNew, because the first attempt at registration is part of making the
        // object: Status is already -1 right after it.
        g_unregistrableName = name;
        auto window = FwNew<Unregistrable>(nullptr, L"unregistrable");
        EXPECT_EQ(-1, window->Status);
        EXPECT_FALSE(window->Register());
        // Called in spite of the failed registration; it must leave the handle null and not create
        // a window of the class that the atom names.
        window->CreateWindow();
        EXPECT_EQ(nullptr, window->hWindow);
    }
    WNDCLASSW info{};
    EXPECT_TRUE(GetClassInfoW(rv::FwModuleInstance(), L"FwTestAtomClass", &info)) << "the atom's class was removed";
    // The test registered this class itself and removes it again; while it stayed, another
    // registration under the same name in this process would fail.
    UnregisterClassW(L"FwTestAtomClass", rv::FwModuleInstance());
}

TEST_F(WindowTest, DestroyingTheObjectUnregistersItsOwnClass) {
    class OwnClass : public RecordingWindow {
    public:
        // Changing the name is enough to get a separate class; the rest of the registration is
        // inherited. With no other object holding this class, it must go when the object does.
        const wchar_t* GetClassName() override { return L"FwTestOwnClass"; }

    protected:
        using RecordingWindow::RecordingWindow;
    };
    auto window = FwNew<OwnClass>(nullptr, L"own class");
    window->CreateWindow();
    ASSERT_NE(nullptr, window->hWindow);
    wchar_t name[32] = {};
    GetClassNameW(window->hWindow, name, 32);
    EXPECT_STREQ(L"FwTestOwnClass", name);
    window.reset();
    EXPECT_TRUE(TakeQuitMessage());
    WNDCLASSW wndClass{};
    EXPECT_FALSE(GetClassInfoW(rv::FwModuleInstance(), L"FwTestOwnClass", &wndClass));
}

TEST_F(WindowTest, UnregisterRemovesTheClass) {
    auto window = FwNew<RecordingWindow>(nullptr, L"registered");
    WNDCLASSW wndClass{};
    // Construction alone has registered the class. No window of it exists yet, which matters
    // below, since Windows refuses to unregister a class that still has windows.
    ASSERT_TRUE(GetClassInfoW(rv::FwModuleInstance(), rv::kFwWindowClassName, &wndClass));
    EXPECT_EQ(&rv::Window_WndProc, wndClass.lpfnWndProc);
    window->Unregister();
    EXPECT_FALSE(GetClassInfoW(rv::FwModuleInstance(), rv::kFwWindowClassName, &wndClass));
}

TEST_F(WindowTest, CreationFollowsTheParent) {
    struct Case {
        const char* name;
        bool parentWindow;
        LONG style;
        // A function, not a handle, because the host window is made inside the loop and does not
        // exist when the table is built.
        HWND (*expectedParent)(HWND host);
    };
    const Case cases[] = {
        {"no parent window: top-level, hidden", false, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
         [](HWND) { return HWND(nullptr); }},
        {"parent window: visible child", true, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
         [](HWND host) { return host; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainWindow host(WS_OVERLAPPED);
        rv::FwInterfaceObject parent;
        parent.hWindow = c.parentWindow ? host.Get() : nullptr;
        auto window = FwNew<RecordingWindow>(&parent, L"child or not");
        // The style is already settled at construction, from whether the parent has a window.
        // CreateWindow then uses it.
        EXPECT_EQ(c.style, window->Attr.Style);
        window->CreateWindow();
        ASSERT_NE(nullptr, window->hWindow);
        // For a top-level window GetAncestor with GA_PARENT returns the desktop window. That is
        // turned into null here, so that the table can say "no parent".
        EXPECT_EQ(c.expectedParent(host.Get()), GetAncestor(window->hWindow, GA_PARENT) == GetDesktopWindow()
                                                     ? nullptr
                                                     : GetAncestor(window->hWindow, GA_PARENT));
        // Checks only that the expected bits are set, since Windows may add style bits of its own,
        // such as WS_CLIPSIBLINGS for a top-level window.
        EXPECT_EQ(DWORD(c.style), DWORD(GetWindowLongPtrW(window->hWindow, GWL_STYLE)) & DWORD(c.style));
        window.reset();
        // The result is ignored on purpose: only the row without a parent window leaves a quit
        // message, and it must not remain for later tests.
        TakeQuitMessage();
    }
}

TEST_F(WindowTest, ATitleLongerThanTheCreationBufferIsPassedWhole) {
    // 255 and 256 lie on either side of a limit at 256 characters, 0 covers the empty title, and
    // the longer ones go well past the limit.
    for (std::size_t length : {0u, 255u, 256u, 300u, 5000u}) {
        SCOPED_TRACE(length);
        std::wstring title(length, L'\0');
        // Letters repeat from a to z, so index 26 is "a" again. A title that was cut short or put
        // together wrongly then differs from the expected text.
        for (std::size_t i = 0; i < length; ++i) title[i] = wchar_t(L'a' + i % 26);
        auto window = FwNew<RecordingWindow>(nullptr, title.c_str());
        window->CreateWindow();
        ASSERT_NE(nullptr, window->hWindow);
        // One place is for the terminating null and one is spare, so that a title coming back a
        // character too long is seen and not cut to fit. GetWindowTextW returns the length without
        // the null, and the text is resized to that.
        std::wstring text(length + 2, L'\0');
        text.resize(std::size_t(GetWindowTextW(window->hWindow, text.data(), int(text.size()))));
        EXPECT_EQ(title, text);
        window.reset();
        EXPECT_TRUE(TakeQuitMessage());
    }
}

TEST_F(WindowTest, GetTemplateOfAPlainWindowThrows) {
    auto window = FwNew<FwWindow>();
    try {
        window->GetTemplate();
        // Reached only if GetTemplate returns normally. An exception of another type is not caught
        // here and makes GoogleTest fail the test as well.
        FAIL() << "no exception";
    } catch (const rv::FwError& error) {
        EXPECT_STREQ("Abstract function GetTemplate called", error.what());
    }
}

TEST_F(WindowTest, AHandlersExceptionStopsAtTheWindowProcedure) {
    class Throwing : public RecordingWindow {
    public:
        void OnUser(TMessage& m) override {
            // Set before the throw, so that the 0 expected from SendMessageW shows that a
            // half-finished handler's result is dropped and not returned.
            m.Result = 5;
            throw std::runtime_error("handler failed");
        }

    protected:
        using RecordingWindow::RecordingWindow;
    };
    auto window = FwNew<Throwing>(nullptr, L"throwing");
    window->CreateWindow();
    EXPECT_EQ(0, SendMessageW(window->hWindow, WM_USER, 0, 0));
    EXPECT_TRUE(IsWindow(window->hWindow)) << "the window goes on";
    window.reset();
    EXPECT_TRUE(TakeQuitMessage());
}

TEST_F(WindowTest, ControlLookupIsCachedForOneIDInOneWindow) {
    auto window = FwNew<RecordingWindow>(nullptr, L"lookup");
    EXPECT_EQ(nullptr, window->GetDlgItem(0));
    // This null must not be remembered for ID 5, because the control comes into being a few lines
    // below and the same lookup has to find it then.
    EXPECT_EQ(nullptr, window->GetDlgItem(5)) << "no window yet";
    window->CreateWindow();
    PlainWindow five(WS_CHILD, window->hWindow, 5);
    PlainWindow six(WS_CHILD, window->hWindow, 6);
    // The order 5, 6, 5 matters: with one remembered ID, a lookup that failed to compare IDs would
    // return the control of the previous call.
    EXPECT_EQ(five.Get(), window->GetDlgItem(5)) << "the window now exists";
    EXPECT_EQ(six.Get(), window->GetDlgItem(6));
    EXPECT_EQ(five.Get(), window->GetDlgItem(5));
    window.reset();
    EXPECT_TRUE(TakeQuitMessage());
}

TEST_F(WindowTest, InterfaceObjectActsOnItsWindow) {
    PlainWindow top(WS_OVERLAPPED);
    // A child window, since SetID and GetID below need one: in Windows only child windows have an
    // ID.
    PlainWindow host(WS_CHILD, top.Get());
    rv::FwInterfaceObject parent;
    parent.hLibrary = fwtest::TestModule();
    parent.hWindow = top.Get();
    // The new object takes over the parent's hLibrary but not its hWindow, so it has no window
    // until one is assigned.
    rv::FwInterfaceObject object(&parent);
    EXPECT_EQ(&parent, object.Parent);
    EXPECT_EQ(fwtest::TestModule(), object.hLibrary);
    EXPECT_EQ(nullptr, object.hWindow);
    object.hWindow = host.Get();
    object.SetText(L"wrapped");
    wchar_t text[16] = {};
    GetWindowTextW(host.Get(), text, 16);
    EXPECT_STREQ(L"wrapped", text);
    object.SetID(77);
    EXPECT_EQ(77u, object.GetID());
    object.Enable(false);
    EXPECT_FALSE(IsWindowEnabled(host.Get()));
    object.Show(true);
    // Looks at the window's own style bit, because IsWindowVisible would also require the top
    // window to be visible, and that one is created without WS_VISIBLE.
    EXPECT_TRUE(GetWindowLongPtrW(host.Get(), GWL_STYLE) & WS_VISIBLE);
    object.Show(false);
    EXPECT_FALSE(IsWindowVisible(host.Get()));
    // Four different values, so that mixed-up fields are noticed. Converting there and back must
    // restore them wherever the window lies on the screen.
    rv::TRect rect{1, 2, 3, 4};
    object.ClientToScreenRect(rect);
    object.ScreenToClientRect(rect);
    EXPECT_EQ(1, rect.Left);
    EXPECT_EQ(2, rect.Top);
    EXPECT_EQ(3, rect.Right);
    EXPECT_EQ(4, rect.Bottom);
}

// The drag loop over messages posted to the window; offsets are from where the
// pointer was when the drag started.
TEST_F(WindowTest, DragReportsItsEvents) {
    class Dragged : public FwWindow {
    public:
        POINT start{};
        std::string events;
        // Writes the mode followed by the offset from `start`, with the point in screen
        // coordinates like the one from GetCursorPos. In the expected texts 0 begins the drag, 1
        // is a move, 2 the drop and -1 a cancel.
        void OnDrag(int nMode, rv::TPoint& p) override {
            if (!events.empty()) events += " ";
            events += std::to_string(nMode) + "(" + std::to_string(p.X - start.x) + "," +
                      std::to_string(p.Y - start.y) + ")";
        }

    protected:
        using FwWindow::FwWindow;
    };
    struct Step {
        UINT msg;
        int dx;
        int dy;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // What Drag must return: true for a release after the drag has started, false for a cancel
        // and for a release before the start.
        bool dropped;
        const char* events;
    };
    // The move that starts the drag reports both 0 and 1 at the same point; until then nothing is
    // reported. The start square is not symmetric: 5 pixels to the right leave it, while to the
    // left 5 stay inside and 6 leave it. The key row posts VK_ESCAPE, and the drag still goes on
    // to its drop.
    const Case cases[] = {
        {"released in the start square", {{WM_LBUTTONUP, 0, 0}}, false, ""},
        {"5 pixels right starts the drag", {{WM_MOUSEMOVE, 5, 0}, {WM_LBUTTONUP, 5, 0}}, true, "0(5,0) 1(5,0) 2(5,0)"},
        {"5 pixels left does not", {{WM_MOUSEMOVE, -5, 0}, {WM_LBUTTONUP, -5, 0}}, false, ""},
        {"moves after the start",
         {{WM_MOUSEMOVE, 0, 9}, {WM_MOUSEMOVE, 20, 9}, {WM_LBUTTONUP, 20, 9}},
         true,
         "0(0,9) 1(0,9) 1(20,9) 2(20,9)"},
        {"cancelled after the start", {{WM_MOUSEMOVE, -6, 0}, {WM_CANCELMODE, 0, 0}}, false, "0(-6,0) 1(-6,0) -1"},
        {"cancelled before the start", {{WM_CANCELMODE, 0, 0}}, false, ""},
        {"keys go their way", {{WM_MOUSEMOVE, 10, 0}, {WM_KEYDOWN, 0, 0}, {WM_LBUTTONUP, 10, 0}}, true,
         "0(10,0) 1(10,0) 2(10,0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = FwNew<Dragged>(nullptr, L"drag");
        window->Attr = rv::FwAttr{nullptr, WS_OVERLAPPEDWINDOW, 0, 100, 100, 400, 300};
        window->CreateWindow();
        ASSERT_NE(nullptr, window->hWindow);
        // Empties the queue of what creation left behind, so that the drag loop finds the posted
        // steps next.
        fwtest::Pump();
        // Read once the window is up and shortly before Drag takes its own starting point. The
        // pointer itself is not moved; the steps just claim positions relative to it.
        GetCursorPos(&window->start);
        for (const Step& step : c.steps) {
            POINT at{window->start.x + step.dx, window->start.y + step.dy};
            // Mouse messages carry client coordinates in LParam, while the offsets are counted
            // from a screen position, so each point is converted before it is packed.
            ScreenToClient(window->hWindow, &at);
            const LPARAM where = step.msg == WM_CANCELMODE ? 0 : MAKELPARAM(at.x, at.y);
            // All steps are queued before Drag is called, because Drag runs its own message loop
            // and returns only at its end. Each case therefore needs a release or a cancel among
            // its steps.
            PostMessageW(window->hWindow, step.msg, step.msg == WM_KEYDOWN ? VK_ESCAPE : 0, where);
        }
        std::string events = c.events;
        // The cancel event carries the point of a zero LParam.
        EXPECT_EQ(c.dropped, window->Drag());
        // For a cancel, OnDrag adds a point after "-1" that depends on where the window and the
        // pointer are. Only the text up to and including "-1" is compared; the other cases must
        // match in full.
        if (events.size() >= 2 && events.substr(events.size() - 2) == "-1") {
            EXPECT_EQ(events, window->events.substr(0, events.size()));
        } else {
            EXPECT_EQ(events, window->events);
        }
        // The mouse capture must be released however the drag ended, or later mouse input would
        // keep going to this window.
        EXPECT_EQ(nullptr, GetCapture());
        window.reset();
        EXPECT_TRUE(TakeQuitMessage());
    }
}

}  // namespace
