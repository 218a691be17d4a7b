#include "windowing/window.h"

#include "common/holders.h"
#include "windowing/creation_guard.h"
#include "windowing/errors.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace rv {

namespace {

// Styles a window object is created with, as a child and as a top-level window.
constexpr LONG kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr LONG kTopLevelStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// Half the side of the square the pointer must leave before a drag begins.
constexpr int kDragThreshold = 5;
// Last message of the mouse range that Drag takes from the queue.
constexpr UINT kDragMouseLast = 0x020E;

int LowWord(WPARAM value) { return int(value & 0xFFFF); }
int HighWord(WPARAM value) { return int((value >> 16) & 0xFFFF); }
int LowWord(LPARAM value) { return LowWord(WPARAM(value)); }
int HighWord(LPARAM value) { return HighWord(WPARAM(value)); }
int SignedLowWord(LPARAM value) { return short(value & 0xFFFF); }
int SignedHighWord(LPARAM value) { return short((value >> 16) & 0xFFFF); }

// The objects that hold a window class, each linked to the next. A class is
// unregistered when the last object that holds it gives it up, so a live
// window of the class, or an object about to create one, never loses it.
// Classes belong to the process, so the list has a lock.
FwWindow* g_firstClassHolder = nullptr;
SRWLOCK g_classHoldersLock = SRWLOCK_INIT;

bool SameClassName(const std::wstring& a, const std::wstring& b) {
    // Window class names are compared without regard to case.
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

// A window placed inside another, or owned by one, at the system's level.
bool IsChildWindow(HWND window) {
    return (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0 || GetParent(window) != nullptr;
}

// The record of a mouse button message; `left` and `right` are the messages
// of its kind for those buttons, any other is the middle button's.
FwParamMouseState MouseState(const TMessage& msg, UINT left, UINT right) {
    FwParamMouseState state;
    state.nKeys = std::uint32_t(msg.WParam);
    state.nButton = msg.Msg == left ? kMouseButtonLeft : msg.Msg == right ? kMouseButtonRight : kMouseButtonMiddle;
    state.ptPos = TPoint{SignedLowWord(msg.LParam), SignedHighWord(msg.LParam)};
    return state;
}

}  // namespace

HINSTANCE FwModuleInstance() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

void SetWindowSelf(HWND hWnd, FwWindow* window) { SetPropW(hWnd, kFwSelfProperty, window); }

FwWindow* GetWindowSelf(HWND hWnd) { return static_cast<FwWindow*>(GetPropW(hWnd, kFwSelfProperty)); }

LRESULT CALLBACK Window_WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    FwWindow* self = GetWindowSelf(hWnd);
    if (msg == WM_NCCREATE && !self) {
        // Only the object this thread is creating this window for.
        void* param = lParam ? reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams : nullptr;
        if (FwCreationScope::Claim(param)) {
            self = static_cast<FwWindow*>(param);
            self->hWindow = hWnd;
            SetWindowSelf(hWnd, self);
        }
    }
    if (!self) return DefWindowProcW(hWnd, msg, wParam, lParam);

    TMessage record{msg, wParam, lParam, 0};
    try {
        self->Dispatch(record);
    } catch (...) {
        self->HandlerFailed();
        return 0;
    }
    return record.Result;
}

FwWindow::FwWindow(FwInterfaceObject* AParent, const wchar_t* pszTitle) : FwInterfaceObject(AParent) {
    szClassName = L"FwWindow";
    if (pszTitle) sTitle = pszTitle;
    if (Parent) hParent = Parent->hWindow;
    Attr.Style = hParent ? kChildStyle : kTopLevelStyle;
}

void FwWindow::CompleteConstruction() {
    Register();
    SetupWindow();
}

void FwWindow::DestroyOwnWindow() {
    if (hWindow) {
        if (IsWindow(hWindow)) DestroyWindow(hWindow);
        hWindow = nullptr;
    }
}

void FwWindow::BeginDestruction() {
    bDestructionBegun = true;
    // Its WM_DESTROY reaches the object's own OnDestroy.
    DestroyOwnWindow();
}

FwWindow::~FwWindow() {
    // Only for an object whose construction failed part way.
    if (!bDestructionBegun) DestroyOwnWindow();
    Unregister();
}

const wchar_t* FwWindow::GetTemplate() { throw FwError("Abstract function GetTemplate called"); }

void FwWindow::OnNCCreate(TMessage& msg) { WndProc(msg); }
void FwWindow::OnCreate(TMessage& msg) { WndProc(msg); }
void FwWindow::OnClose(TMessage& msg) { CloseWindow(); }

void FwWindow::OnDestroy(TMessage& msg) {
    const HWND window = hWindow;
    const WNDPROC previous = pfnOldWndProc;
    SubclassRevert();
    WndProc(msg);
    if (hWindow) {
        // Created by this object: clear the value stored with the window.
        SetWindowLongPtrW(hWindow, bIsDialog ? DWLP_USER : 0, 0);
    } else if (previous && window) {
        // Taken over: the window's own procedure still learns of its end.
        CallWindowProcW(previous, window, msg.Msg, msg.WParam, msg.LParam);
    }
    hWindow = nullptr;
    // A plain top-level window without a parent window is its thread's main
    // window. A child never is, not even when its parent object has given
    // its window up first (the parent's WM_DESTROY runs before its
    // children's). A dialog runs inside its owner's thread, whose message
    // loop goes on.
    if (!bIsDialog && !IsChildWindow(window) && (!Parent || !Parent->hWindow)) PostQuitMessage(0);
    msg.Result = 0;
}

void FwWindow::OnCommand(TMessage& msg, FwParamOnCommand& param) {
    FwHandler handler = nullptr;
    if (param.hCtl) {
        handler = ControlList.Find(param.nID);
    } else if (param.nCode == 0) {
        handler = MenuList.Find(param.nID);
    } else if (param.nCode == 1) {
        handler = AcceleratorList.Find(param.nID);
        if (!handler) handler = MenuList.Find(param.nID);
    }
    if (handler)
        handler(*this, msg);
    else
        WndProc(msg);
}

void FwWindow::OnSysCommand(TMessage& msg, FwParamOnSysCommand&) { WndProc(msg); }
void FwWindow::OnActivate(TMessage& msg, FwParamOnActivate&) { WndProc(msg); }
void FwWindow::OnTimer(TMessage& msg, FwParamOnTimer&) { WndProc(msg); }
void FwWindow::OnMove(TMessage& msg, FwParamOnMove&) { WndProc(msg); }
void FwWindow::OnSize(TMessage& msg, FwParamOnSize&) { WndProc(msg); }
void FwWindow::OnEnterIdle(TMessage& msg, FwParamOnEnterIdle&) { WndProc(msg); }
void FwWindow::OnInitMenu(TMessage& msg, FwParamOnInitMenu&) { WndProc(msg); }
void FwWindow::OnInitMenuPopup(TMessage& msg, FwParamOnInitMenuPopup&) { WndProc(msg); }

void FwWindow::OnInitDialog(TMessage& msg) {
    SetFocus(hWindow);
    if (GetFocus() || !hWindow) return;
    // The window cannot take the focus: give it to the first window after it
    // that is a tab stop, else to the window right after it.
    HWND candidate = GetWindow(hWindow, GW_HWNDNEXT);
    for (HWND next = candidate; next; next = GetWindow(next, GW_HWNDNEXT)) {
        if (GetWindowLongPtrW(next, GWL_STYLE) & WS_TABSTOP) {
            candidate = next;
            break;
        }
    }
    SetFocus(candidate);
}

void FwWindow::OnKeyDown(TMessage& msg, FwParamOnKey&) { WndProc(msg); }
void FwWindow::OnKeyUp(TMessage& msg, FwParamOnKey&) { WndProc(msg); }
void FwWindow::OnUser(TMessage& msg) { WndProc(msg); }
void FwWindow::OnMouseButtonDown(TMessage& msg, FwParamMouseState&) { WndProc(msg); }
void FwWindow::OnMouseButtonUp(TMessage& msg, FwParamMouseState&) { WndProc(msg); }
void FwWindow::OnMouseButtonDblclk(TMessage& msg, FwParamMouseState&) { WndProc(msg); }
void FwWindow::OnMouseMove(TMessage& msg, FwParamMouseState&) { WndProc(msg); }
void FwWindow::OnPaint(TMessage& msg) { WndProc(msg); }

void FwWindow::WndProc(TMessage& msg) {
    if (!hWindow)
        msg.Result = 0;
    else if (pfnOldWndProc)
        msg.Result = CallWindowProcW(pfnOldWndProc, hWindow, msg.Msg, msg.WParam, msg.LParam);
    else
        msg.Result = DefWindowProcW(hWindow, msg.Msg, msg.WParam, msg.LParam);
}

const wchar_t* FwWindow::GetClassName() { return kFwWindowClassName; }
LONG FwWindow::GetStyle() { return Attr.Style; }
LONG FwWindow::GetExStyle() { return 0; }

bool FwWindow::Register() {
    WndClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    WndClass.hIcon = nullptr;
    WndClass.lpszMenuName = nullptr;
    WndClass.hInstance = FwModuleInstance();
    WndClass.lpszClassName = GetClassName();
    WndClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    WndClass.lpfnWndProc = Window_WndProc;
    WndClass.style = CS_VREDRAW | CS_HREDRAW;
    WndClass.cbWndExtra = sizeof(LONG_PTR);
    WndClass.cbClsExtra = 0;
    GetWindowClass(WndClass);
    if (!HoldClass()) Status = -1;
    return Status == 0;
}

bool FwWindow::HoldClass() {
    if (bHoldsClass) return true;
    if (!WndClass.lpszClassName || IS_INTRESOURCE(WndClass.lpszClassName)) return false;
    ExclusiveSrwLock lock(g_classHoldersLock);
    // The class is this module's own: registered already, it serves as well.
    if (!RegisterClassW(&WndClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    sHeldClassName = WndClass.lpszClassName;
    hHeldClassInstance = WndClass.hInstance;
    pNextClassHolder = g_firstClassHolder;
    g_firstClassHolder = this;
    bHoldsClass = true;
    return true;
}

void FwWindow::Unregister() {
    if (!bHoldsClass) return;
    ExclusiveSrwLock lock(g_classHoldersLock);
    bool stillHeld = false;
    for (FwWindow** link = &g_firstClassHolder; *link;) {
        FwWindow* holder = *link;
        if (holder == this) {
            *link = holder->pNextClassHolder;
            continue;
        }
        if (holder->hHeldClassInstance == hHeldClassInstance &&
            SameClassName(holder->sHeldClassName, sHeldClassName))
            stillHeld = true;
        link = &holder->pNextClassHolder;
    }
    bHoldsClass = false;
    pNextClassHolder = nullptr;
    if (!stillHeld) UnregisterClassW(sHeldClassName.c_str(), hHeldClassInstance);
}

void FwWindow::CreateWindow() {
    if (Status != 0) return;
    if (!Parent || !Parent->hWindow) hParent = nullptr;
    // After Unregister this object holds its class again.
    if (!HoldClass()) return;
    // The whole title, however long.
    FwCreationScope creating(this);
    hWindow = CreateWindowExW(GetExStyle(), WndClass.lpszClassName, sTitle.c_str(), GetStyle(), Attr.X, Attr.Y,
                              Attr.W, Attr.H, hParent, Attr.Menu, WndClass.hInstance, this);
}

void FwWindow::CloseWindow() {
    if (hWindow && CanClose()) DestroyWindow(hWindow);
}

bool FwWindow::CanClose() { return true; }

bool FwWindow::Subclass(HWND hSubWindow) {
    if (pfnOldWndProc) return false;
    // A Fw window already hands its messages to an object; taking it
    // over again would make default processing call this procedure itself.
    if (GetWindowSelf(hSubWindow) ||
        GetWindowLongPtrW(hSubWindow, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&Window_WndProc))
        return false;
    hWindow = hSubWindow;
    SetWindowSelf(hWindow, this);
    pfnOldWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Window_WndProc)));
    return pfnOldWndProc != nullptr;
}

void FwWindow::SubclassRevert() {
    if (!hWindow || !pfnOldWndProc) return;
    SetWindowSelf(hWindow, nullptr);
    SetWindowLongPtrW(hWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnOldWndProc));
    hWindow = nullptr;
    pfnOldWndProc = nullptr;
}

void FwWindow::SetTitle(const wchar_t* pszTitle) { SetText(pszTitle); }

void FwWindow::AddControlHandler(int nID, FwHandler pfnHandler) { ControlList.AddOrReplace(nID, pfnHandler); }
void FwWindow::AddMenuHandler(int nID, FwHandler pfnHandler) { MenuList.AddOrReplace(nID, pfnHandler); }
void FwWindow::AddAcceleratorHandler(int nID, FwHandler pfnHandler) {
    AcceleratorList.AddOrReplace(nID, pfnHandler);
}

void FwWindow::SimulateCommand(HWND hCtl, int nID, int nCode) {
    PostMessageW(hWindow, WM_COMMAND, MAKEWPARAM(nID & 0xFFFF, nCode & 0xFFFF), reinterpret_cast<LPARAM>(hCtl));
}

void FwWindow::SimulateMenu(int nID) { SimulateCommand(nullptr, nID, 0); }
void FwWindow::SimulateAccelerator(int nID) { SimulateCommand(nullptr, nID, 1); }

void FwWindow::Dispatch(TMessage& msg) {
    if (msg.Msg >= WM_USER && msg.Msg <= 0x7FFF) {
        OnUser(msg);
        return;
    }
    switch (msg.Msg) {
        case WM_CREATE: OnCreate(msg); break;
        case WM_DESTROY: OnDestroy(msg); break;
        case WM_MOVE: {
            FwParamOnMove param{LowWord(msg.LParam), HighWord(msg.LParam)};
            OnMove(msg, param);
            break;
        }
        case WM_SIZE: {
            FwParamOnSize param{int(msg.WParam), LowWord(msg.LParam), HighWord(msg.LParam)};
            OnSize(msg, param);
            break;
        }
        case WM_ACTIVATE: {
            FwParamOnActivate param{LowWord(msg.WParam), HighWord(msg.WParam) != 0,
                                    reinterpret_cast<HWND>(msg.LParam)};
            OnActivate(msg, param);
            break;
        }
        case WM_PAINT: OnPaint(msg); break;
        case WM_CLOSE: OnClose(msg); break;
        case WM_KEYDOWN: {
            FwParamOnKey param{int(msg.WParam), int(msg.LParam)};
            OnKeyDown(msg, param);
            break;
        }
        case WM_KEYUP: {
            FwParamOnKey param{int(msg.WParam), int(msg.LParam)};
            OnKeyUp(msg, param);
            break;
        }
        case WM_INITDIALOG: OnInitDialog(msg); break;
        case WM_COMMAND: {
            FwParamOnCommand param{GetCommandID(msg), GetCommandHCTL(msg), GetCommandCode(msg)};
            OnCommand(msg, param);
            break;
        }
        case WM_SYSCOMMAND: {
            FwParamOnSysCommand param{std::uint32_t(msg.WParam), LowWord(msg.LParam), HighWord(msg.LParam)};
            OnSysCommand(msg, param);
            break;
        }
        case WM_TIMER: {
            FwParamOnTimer param{UINT_PTR(msg.WParam), reinterpret_cast<TIMERPROC>(msg.LParam)};
            OnTimer(msg, param);
            break;
        }
        case WM_INITMENU: {
            FwParamOnInitMenu param{reinterpret_cast<HMENU>(msg.WParam)};
            OnInitMenu(msg, param);
            break;
        }
        case WM_INITMENUPOPUP: {
            FwParamOnInitMenuPopup param{reinterpret_cast<HMENU>(msg.WParam), LowWord(msg.LParam),
                                         HighWord(msg.LParam) != 0};
            OnInitMenuPopup(msg, param);
            break;
        }
        case WM_ENTERIDLE: {
            FwParamOnEnterIdle param{int(msg.WParam), reinterpret_cast<HWND>(msg.LParam)};
            OnEnterIdle(msg, param);
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            FwParamMouseState param = MouseState(msg, WM_LBUTTONDOWN, WM_RBUTTONDOWN);
            OnMouseButtonDown(msg, param);
            break;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            FwParamMouseState param = MouseState(msg, WM_LBUTTONUP, WM_RBUTTONUP);
            OnMouseButtonUp(msg, param);
            break;
        }
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK: {
            FwParamMouseState param = MouseState(msg, WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK);
            OnMouseButtonDblclk(msg, param);
            break;
        }
        default: WndProc(msg); break;
    }
}

void FwWindow::BeginPaint(TMessage&, FwParamOnPaint& param) {
    param.hPaintDC = ::BeginPaint(hWindow, &param.PaintInfo);
}

void FwWindow::EndPaint(FwParamOnPaint& param) { ::EndPaint(hWindow, &param.PaintInfo); }

HWND FwWindow::GetCommandHCTL(const TMessage& msg) { return reinterpret_cast<HWND>(msg.LParam); }
int FwWindow::GetCommandID(const TMessage& msg) { return LowWord(msg.WParam); }
int FwWindow::GetCommandCode(const TMessage& msg) { return HighWord(msg.WParam); }

bool FwWindow::Drag() {
    POINT start{};
    GetCursorPos(&start);
    RECT square{};
    SetRect(&square, start.x, start.y, start.x, start.y);
    InflateRect(&square, kDragThreshold, kDragThreshold);

    SetCapture(hWindow);
    bool dragging = false;
    bool dropped = false;
    for (bool going = true; going;) {
        MSG msg{};
        if (!PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, kDragMouseLast, PM_REMOVE) &&
            !PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE) &&
            !PeekMessageW(&msg, nullptr, WM_CANCELMODE, WM_CANCELMODE, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        POINT at{SignedLowWord(msg.lParam), SignedHighWord(msg.lParam)};
        ClientToScreen(hWindow, &at);
        TPoint point{at.x, at.y};
        switch (msg.message) {
            case WM_CANCELMODE:
                if (dragging) OnDrag(kDragCancelled, point);
                going = false;
                break;
            case WM_MOUSEMOVE:
                if (!dragging && !PtInRect(&square, at)) {
                    OnDrag(kDragBegin, point);
                    dragging = true;
                }
                if (dragging) OnDrag(kDragMove, point);
                break;
            case WM_LBUTTONUP:
                if (dragging) {
                    OnDrag(kDragDrop, point);
                    dropped = true;
                }
                going = false;
                break;
            default:
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
                break;
        }
    }
    ReleaseCapture();
    return dropped;
}

}  // namespace rv
