// FwWindow: a window object with message dispatch to virtual handlers and to
// command handlers registered per control, menu and accelerator ID; class
// registration, creation and taking over existing windows. Window_WndProc is
// the window procedure all Fw windows share.
//
// Window objects are made with FwNew, which completes construction once the
// most derived class is in place (Register and SetupWindow then reach its
// versions) and destroys a window still alive while the object is whole.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "windowing/dispatch.h"
#include "windowing/message_params.h"
#include "windowing/interface_object.h"

// The windowing layer's operations of these names are no Windows macros.
#undef CreateWindow
#undef GetClassName

namespace rv {

// Name of the window class of Fw windows.
inline constexpr wchar_t kFwWindowClassName[] = L"FwNixOWLWindow";
// Window property that holds the object of an Fw window.
inline constexpr wchar_t kFwSelfProperty[] = L"@@self";

// Creation attributes.
struct FwAttr {
    HMENU Menu = nullptr;  // menu of a top-level window, control ID of a child
    LONG Style = 0;
    LONG ExStyle = 0;  // not consulted: GetExStyle answers for the class
    int X = CW_USEDEFAULT;
    int Y = CW_USEDEFAULT;
    int W = CW_USEDEFAULT;
    int H = CW_USEDEFAULT;
};

// Modes of FwWindow::OnDrag.
inline constexpr int kDragCancelled = -1;
inline constexpr int kDragBegin = 0;
inline constexpr int kDragMove = 1;
inline constexpr int kDragDrop = 2;

template <class T>
class FwMade;

class FwWindow : public FwInterfaceObject {
public:
    ~FwWindow() override;

    void Debug_WhoAmI(const wchar_t* name) override {}
    void Debug_WhoIsIt() override { Debug_WhoAmI(szClassName); }

    // Name of the dialog template; a plain window has none and throws FwError.
    virtual const wchar_t* GetTemplate();

    // Message handlers. Those that do not say otherwise leave the message to
    // default processing (WndProc).
    virtual void OnNCCreate(TMessage& msg);  // never called by Dispatch
    virtual void OnCreate(TMessage& msg);
    virtual void OnClose(TMessage& msg);    // CloseWindow, no default processing
    virtual void OnDestroy(TMessage& msg);  // gives the window up
    virtual void OnCommand(TMessage& msg, FwParamOnCommand& param);  // command routing
    virtual void OnSysCommand(TMessage& msg, FwParamOnSysCommand& param);
    virtual void OnActivate(TMessage& msg, FwParamOnActivate& param);
    virtual void OnTimer(TMessage& msg, FwParamOnTimer& param);
    virtual void OnMove(TMessage& msg, FwParamOnMove& param);
    virtual void OnSize(TMessage& msg, FwParamOnSize& param);
    virtual void OnEnterIdle(TMessage& msg, FwParamOnEnterIdle& param);
    virtual void OnInitMenu(TMessage& msg, FwParamOnInitMenu& param);
    virtual void OnInitMenuPopup(TMessage& msg, FwParamOnInitMenuPopup& param);
    virtual void OnInitDialog(TMessage& msg);  // the initial focus
    virtual void OnKeyDown(TMessage& msg, FwParamOnKey& param);
    virtual void OnKeyUp(TMessage& msg, FwParamOnKey& param);
    virtual void OnUser(TMessage& msg);  // WM_USER to 0x7FFF
    virtual void OnMouseButtonDown(TMessage& msg, FwParamMouseState& param);
    virtual void OnMouseButtonUp(TMessage& msg, FwParamMouseState& param);
    virtual void OnMouseButtonDblclk(TMessage& msg, FwParamMouseState& param);
    virtual void OnMouseMove(TMessage& msg, FwParamMouseState& param);  // never called by Dispatch
    virtual void OnPaint(TMessage& msg);
    // Default processing: the previous window procedure of a window taken
    // over, else the system's.
    virtual void WndProc(TMessage& msg);

    virtual const wchar_t* GetClassName();
    virtual LONG GetStyle();
    virtual LONG GetExStyle();
    // Hook to change the class description before it is registered.
    virtual void GetWindowClass(WNDCLASSW& wndClass) {}
    // Hook called once construction is complete.
    virtual void SetupWindow() {}
    virtual bool Register();
    virtual void CreateWindow();
    virtual void CloseWindow();
    virtual bool CanClose();
    // Receives the events of Drag, with p in screen coordinates.
    virtual void OnDrag(int nMode, TPoint& p) {}

    // Takes over a window the windowing layer did not create; false, and nothing
    // changed, when this object has taken over a window already or the
    // window is an Fw window itself.
    bool Subclass(HWND hSubWindow);
    void SubclassRevert();
    // Gives up the class this object registered; the class is unregistered
    // once no other object holds it. Does nothing for an object that holds
    // no class, such as a dialog.
    void Unregister();
    void SetTitle(const wchar_t* pszTitle);
    void AddControlHandler(int nID, FwHandler pfnHandler);
    void AddMenuHandler(int nID, FwHandler pfnHandler);
    void AddAcceleratorHandler(int nID, FwHandler pfnHandler);
    void SimulateCommand(HWND hCtl, int nID, int nCode);
    void SimulateMenu(int nID);
    void SimulateAccelerator(int nID);
    void Dispatch(TMessage& msg);
    void BeginPaint(TMessage& msg, FwParamOnPaint& param);
    void EndPaint(FwParamOnPaint& param);
    static HWND GetCommandHCTL(const TMessage& msg);
    static int GetCommandID(const TMessage& msg);
    static int GetCommandCode(const TMessage& msg);
    // Tracks a mouse drag that starts in this window; true when it ended
    // with a drop.
    bool Drag();

    // True while this object has taken over a window it did not create.
    bool IsSubclassed() const { return pfnOldWndProc != nullptr; }

    HWND hParent = nullptr;  // parent or owner at creation
    FwAttr Attr;
    WNDCLASSW WndClass{};
    int Status = 0;  // -1 once class registration failed
    int ShowCmd = SW_SHOWNORMAL;

protected:
    explicit FwWindow(FwInterfaceObject* AParent = nullptr, const wchar_t* pszTitle = nullptr);

    // Called by the window and dialog procedures when a handler of this
    // window failed with an exception, which they do not let through.
    virtual void HandlerFailed() {}

    std::wstring sTitle;
    FwDispatchList ControlList;
    FwDispatchList MenuList;
    FwDispatchList AcceleratorList;
    WNDPROC pfnOldWndProc = nullptr;
    bool bIsDialog = false;

private:
    template <class T>
    friend class FwMade;
    friend LRESULT CALLBACK Window_WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    friend INT_PTR CALLBACK Dialog_DlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

    // The second phase of construction, and the first of destruction: both
    // run while the object is whole, so that their calls reach the most
    // derived class.
    void CompleteConstruction();
    void BeginDestruction();
    void DestroyOwnWindow();
    // Registers WndClass, or shares it when registered already, and holds it
    // until Unregister; false when the class could not be registered.
    bool HoldClass();

    bool bDestructionBegun = false;
    // The class this object holds, and the next object in the module's list
    // of objects that hold one.
    bool bHoldsClass = false;
    std::wstring sHeldClassName;
    HINSTANCE hHeldClassInstance = nullptr;
    FwWindow* pNextClassHolder = nullptr;
};

// A window object of class T with its construction completed. Only FwNew makes
// these; T must not be final.
template <class T>
class FwMade final : public T {
public:
    template <class... Args>
    explicit FwMade(Args&&... args) : T(std::forward<Args>(args)...) {
        this->CompleteConstruction();
    }
    ~FwMade() override { this->BeginDestruction(); }
};

// Makes a window object of class T (FwWindow or a class derived from it).
template <class T, class... Args>
std::unique_ptr<T> FwNew(Args&&... args) {
    return std::unique_ptr<T>(new FwMade<T>(std::forward<Args>(args)...));
}

// The object stored in window property "@@self"; null stores a null value
// and keeps the property.
void SetWindowSelf(HWND hWnd, FwWindow* window);
// The object of an Fw window, null when the property is absent or null.
FwWindow* GetWindowSelf(HWND hWnd);

// The window procedure of every Fw window.
LRESULT CALLBACK Window_WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The instance handle of the module this code is part of: Fw window
// classes are registered and created with it.
HINSTANCE FwModuleInstance();

}  // namespace rv
