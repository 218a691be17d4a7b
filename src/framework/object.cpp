#include "framework/object.h"

namespace rv {

namespace {

RECT ToRECT(const TRect& r) { return RECT{r.Left, r.Top, r.Right, r.Bottom}; }
TRect ToTRect(const RECT& r) { return TRect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

FwInterfaceObject::FwInterfaceObject(FwInterfaceObject* AParent) : Parent(AParent) {
    if (Parent) hLibrary = Parent->hLibrary;
}

HWND FwInterfaceObject::GetDlgItem(int nID) {
    // A fresh object answers ID 0 with no window without asking. The cache is
    // keyed by the window too, so a lookup made before the window existed, or
    // in an earlier window of this object, never answers for the current one.
    if (nID != nLastID || hWindow != hLastParent) {
        nLastID = nID;
        hLastParent = hWindow;
        hLastHWND = ::GetDlgItem(hWindow, nID);
    }
    return hLastHWND;
}

HWND FwInterfaceObject::GetActiveWindow() { return ::GetForegroundWindow(); }

void FwInterfaceObject::SetActiveWindow(HWND hwnd) { ::SetForegroundWindow(hwnd); }

void FwInterfaceObject::Enable(bool bEnable) { ::EnableWindow(hWindow, bEnable); }

void FwInterfaceObject::Show(bool bShow) { ShowWnd(bShow ? SW_SHOW : SW_HIDE); }

void FwInterfaceObject::ShowWnd(int nShow) { ::ShowWindow(hWindow, nShow); }

void FwInterfaceObject::SetText(const wchar_t* pszTitle) { ::SetWindowTextW(hWindow, pszTitle); }

LRESULT FwInterfaceObject::Send(UINT wMsg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(hWindow, wMsg, wParam, lParam);
}

bool FwInterfaceObject::Post(UINT wMsg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(hWindow, wMsg, wParam, lParam) != FALSE;
}

void FwInterfaceObject::Invalidate(bool bRedraw) { ::InvalidateRect(hWindow, nullptr, bRedraw); }

void FwInterfaceObject::Update() { ::UpdateWindow(hWindow); }

void FwInterfaceObject::GetWindowRect(TRect& rect) {
    RECT r = ToRECT(rect);
    ::GetWindowRect(hWindow, &r);
    rect = ToTRect(r);
}

void FwInterfaceObject::GetClientRect(TRect& rect) {
    RECT r = ToRECT(rect);
    ::GetClientRect(hWindow, &r);
    rect = ToTRect(r);
}

void FwInterfaceObject::ClientToScreenRect(TRect& rect) {
    POINT topLeft{rect.Left, rect.Top};
    POINT bottomRight{rect.Right, rect.Bottom};
    ::ClientToScreen(hWindow, &topLeft);
    ::ClientToScreen(hWindow, &bottomRight);
    rect = TRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void FwInterfaceObject::ScreenToClientRect(TRect& rect) {
    POINT topLeft{rect.Left, rect.Top};
    POINT bottomRight{rect.Right, rect.Bottom};
    ::ScreenToClient(hWindow, &topLeft);
    ::ScreenToClient(hWindow, &bottomRight);
    rect = TRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void FwInterfaceObject::SetID(UINT nID) { ::SetWindowLongPtrW(hWindow, GWLP_ID, LONG_PTR(nID)); }

UINT FwInterfaceObject::GetID() { return UINT(::GetWindowLongPtrW(hWindow, GWLP_ID)); }

}  // namespace rv
