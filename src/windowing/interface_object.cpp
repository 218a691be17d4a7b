#include "windowing/interface_object.h"

namespace rv {

namespace {

// Fills rect with one of the system's rectangles of the window.
void QueryRect(HWND window, BOOL(WINAPI* query)(HWND, LPRECT), TRect& rect) {
    RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    query(window, &r);
    rect = TRect{r.left, r.top, r.right, r.bottom};
}

// Maps both corners of rect with one of the system's point conversions.
void MapCorners(HWND window, BOOL(WINAPI* map)(HWND, LPPOINT), TRect& rect) {
    POINT topLeft{rect.Left, rect.Top};
    POINT bottomRight{rect.Right, rect.Bottom};
    map(window, &topLeft);
    map(window, &bottomRight);
    rect = TRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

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

void FwInterfaceObject::GetWindowRect(TRect& rect) { QueryRect(hWindow, &::GetWindowRect, rect); }

void FwInterfaceObject::GetClientRect(TRect& rect) { QueryRect(hWindow, &::GetClientRect, rect); }

void FwInterfaceObject::ClientToScreenRect(TRect& rect) { MapCorners(hWindow, &::ClientToScreen, rect); }

void FwInterfaceObject::ScreenToClientRect(TRect& rect) { MapCorners(hWindow, &::ScreenToClient, rect); }

void FwInterfaceObject::SetID(UINT nID) { ::SetWindowLongPtrW(hWindow, GWLP_ID, LONG_PTR(nID)); }

UINT FwInterfaceObject::GetID() { return UINT(::GetWindowLongPtrW(hWindow, GWLP_ID)); }

}  // namespace rv
