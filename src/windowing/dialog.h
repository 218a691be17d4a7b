// FwDialog: a window object for a dialog box made from a template, run
// modally (Execute) or modelessly (ShowModeless), with OK and Cancel handling
// and helpers that act on its controls by handle or by control ID.
// Dialog_DlgProc is the dialog procedure of every Fw dialog.
#pragma once

#include <windows.h>

#include <memory>

#include "windowing/window.h"

#undef IsDialogMessage

namespace rv {

// Results an Fw dialog ends with.
inline constexpr INT_PTR kDialogOk = IDOK;          // 1
inline constexpr INT_PTR kDialogCancel = IDCANCEL;  // 2
inline constexpr INT_PTR kDialogClosed = -1;        // close box, or a handler failed

class FwDialog : public FwWindow {
public:
    void Debug_WhoIsIt() override { Debug_WhoAmI(szClassName); }
    // Every concrete dialog names its template; this one is a fatal error.
    const wchar_t* GetTemplate() override;
    void OnClose(TMessage& msg) override;
    // Registers nothing: a dialog's window class is the system's.
    bool Register() override;
    // Creates nothing: the window comes from Execute or ShowModeless.
    void CreateWindow() override {}
    // Ends the dialog with -1, whatever CanClose answers.
    void CloseWindow() override;

    // Runs the dialog modally; the value given to EndDlg, or the system's
    // failure value when the dialog could not be made.
    virtual INT_PTR Execute();
    virtual void ShowModeless();
    virtual void EndDlg(INT_PTR nResult);
    // For the message loop that serves a modeless dialog.
    virtual bool IsDialogMessage(MSG& msg);
    virtual void Ok(TMessage& msg);
    virtual void Cancel(TMessage& msg);
    // What the dialog procedure answers for every message but WM_INITDIALOG.
    virtual void DlgProc(TMessage& msg);
    // 0 and nothing sent when the dialog has no control nID.
    virtual LRESULT SendControlID(int nID, UINT wMsg, WPARAM wParam, LPARAM lParam);

    bool PostControlID(int nID, UINT wMsg, WPARAM wParam, LPARAM lParam);
    void EnableControlHWND(HWND hCtl, bool bEnable);
    void EnableControlID(int nID, bool bEnable);
    void ShowControlHWND(HWND hCtl, bool bShow);
    void ShowControlID(int nID, bool bShow);
    void UpdateControlHWND(HWND hCtl);
    void UpdateControlID(int nID);
    // Both give the focus without a test: no control takes it away.
    void SetFocusHWND(HWND hCtl);
    void SetFocusID(int nID);
    void SetTextHWND(HWND hCtl, const wchar_t* pszText);
    void SetTextID(int nID, const wchar_t* pszText);
    // nLen is the buffer's capacity in characters, the terminator included.
    void GetTextHWND(HWND hCtl, wchar_t* pszText, UINT nLen);
    void GetTextID(int nID, wchar_t* pszText, UINT nLen);
    // Posts the command a click on button nID sends.
    void SimulateButton(int nID);
    void DlgDispatch(TMessage& msg);

protected:
    explicit FwDialog(FwInterfaceObject* AParent = nullptr);

    // A failed handler ends a modal run with -1, so that the owner window is
    // enabled again and Execute returns.
    void HandlerFailed() override;

    DLGPROC pfnDlgProc = nullptr;

private:
    bool bModalRun = false;
};

// Runs the dialog modally, destroys it on every path and returns what
// Execute returned.
INT_PTR ExecuteDialog(std::unique_ptr<FwDialog> dialog);

// The dialog procedure of every Fw dialog.
INT_PTR CALLBACK Dialog_DlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace rv
