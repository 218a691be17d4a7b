// The windowing layer's root classes: FwObject, and FwInterfaceObject, the owner of
// one window handle with the operations that act on that window.
#pragma once

#include <windows.h>

#include <cstdint>

namespace rv {

// A rectangle and a point with the layout of RECT and POINT.
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

// Root of the windowing layer's classes. Objects of the windowing layer are not copied:
// a window object stands for one window.
class FwObject {
public:
    FwObject() = default;
    FwObject(const FwObject&) = delete;
    FwObject& operator=(const FwObject&) = delete;
    virtual ~FwObject() = default;
};

// Stands for one window handle. Used on its own, it wraps a window the
// windowing layer did not create: the caller assigns hWindow and hLibrary, and the
// object then serves as the Parent of Fw windows and dialogs, which
// take that window as their owner and that module as their resource source.
class FwInterfaceObject : public FwObject {
public:
    explicit FwInterfaceObject(FwInterfaceObject* AParent = nullptr);

    virtual void Debug_WhoAmI(const wchar_t* name) {}
    virtual void Debug_WhoIsIt() { Debug_WhoAmI(szClassName); }
    // The child window with control ID nID, through a one-entry cache.
    virtual HWND GetDlgItem(int nID);
    virtual HWND GetActiveWindow();
    virtual void SetActiveWindow(HWND hwnd);

    void Enable(bool bEnable);
    void Show(bool bShow);
    void ShowWnd(int nShow);
    void SetText(const wchar_t* pszTitle);
    LRESULT Send(UINT wMsg, WPARAM wParam, LPARAM lParam);
    bool Post(UINT wMsg, WPARAM wParam, LPARAM lParam);
    void Invalidate(bool bRedraw);
    void Update();
    void GetWindowRect(TRect& rect);
    void GetClientRect(TRect& rect);
    void ClientToScreenRect(TRect& rect);
    void ScreenToClientRect(TRect& rect);
    void SetID(UINT nID);
    UINT GetID();

    FwInterfaceObject* Parent = nullptr;  // not owned
    HMODULE hLibrary = nullptr;           // where templates and resources come from
    HWND hWindow = nullptr;

protected:
    const wchar_t* szClassName = L"FwInterfaceObject";

private:
    // The cache of GetDlgItem: the last ID asked for, in which window, and
    // the answer.
    int nLastID = 0;
    HWND hLastParent = nullptr;
    HWND hLastHWND = nullptr;
};

}  // namespace rv
