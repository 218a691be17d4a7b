#include "windowing/dialog.h"

#include "windowing/creation_guard.h"
#include "windowing/errors.h"

namespace rv {

namespace {

FwDialog* DialogOfWindow(HWND hDlg) { return reinterpret_cast<FwDialog*>(GetWindowLongPtrW(hDlg, DWLP_USER)); }

// Marks a modal run for as long as it lasts, also when it ends by an exception.
class ModalRun {
public:
    explicit ModalRun(bool& flag) : flag(flag), was(flag) { flag = true; }
    ModalRun(const ModalRun&) = delete;
    ModalRun& operator=(const ModalRun&) = delete;
    ~ModalRun() { flag = was; }

private:
    bool& flag;
    bool was;
};

}  // namespace

INT_PTR CALLBACK Dialog_DlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    FwDialog* self = DialogOfWindow(hDlg);
    if (msg == WM_INITDIALOG && !self) {
        // Only the object this thread is making this dialog for.
        void* param = reinterpret_cast<void*>(lParam);
        if (FwCreationScope::Claim(param)) {
            self = static_cast<FwDialog*>(param);
            self->hWindow = hDlg;
            SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
            self->Subclass(hDlg);
        }
    }
    // Messages before WM_INITDIALOG, such as WM_SETFONT, find no object.
    if (!self) return 0;

    TMessage record{msg, wParam, lParam, 0};
    try {
        self->DlgDispatch(record);
    } catch (...) {
        static_cast<FwWindow*>(self)->HandlerFailed();
        return 0;
    }
    return record.Result;
}

FwDialog::FwDialog(FwInterfaceObject* AParent) : FwWindow(AParent, nullptr) {
    szClassName = L"FwDialog";
    AddControlHandler(IDOK, FW_HANDLER(FwDialog, Ok));
    AddControlHandler(IDCANCEL, FW_HANDLER(FwDialog, Cancel));
    bIsDialog = true;
    pfnDlgProc = Dialog_DlgProc;
}

const wchar_t* FwDialog::GetTemplate() {
    FwFatalError(0, "abstract function FwDialog::GetTemplate called: the dialog names no template");
}

void FwDialog::OnClose(TMessage&) { CloseWindow(); }

bool FwDialog::Register() { return false; }

void FwDialog::CloseWindow() { EndDlg(kDialogClosed); }

INT_PTR FwDialog::Execute() {
    const wchar_t* name = GetTemplate();
    ModalRun modal(bModalRun);
    FwCreationScope creating(static_cast<FwDialog*>(this));
    return DialogBoxParamW(hLibrary, name, hParent, pfnDlgProc,
                           reinterpret_cast<LPARAM>(static_cast<FwDialog*>(this)));
}

void FwDialog::ShowModeless() {
    const wchar_t* name = GetTemplate();
    FwCreationScope creating(static_cast<FwDialog*>(this));
    hWindow = CreateDialogParamW(hLibrary, name, hParent, pfnDlgProc,
                                 reinterpret_cast<LPARAM>(static_cast<FwDialog*>(this)));
}

void FwDialog::EndDlg(INT_PTR nResult) { EndDialog(hWindow, nResult); }

bool FwDialog::IsDialogMessage(MSG& msg) { return IsDialogMessageW(hWindow, &msg) != FALSE; }

void FwDialog::Ok(TMessage&) {
    if (CanClose()) EndDlg(kDialogOk);
}

void FwDialog::Cancel(TMessage&) {
    if (CanClose()) {
        SetFocus(hWindow);
        EndDlg(kDialogCancel);
    }
}

void FwDialog::DlgProc(TMessage& msg) { msg.Result = 0; }

void FwDialog::HandlerFailed() {
    if (bModalRun && hWindow) EndDialog(hWindow, kDialogClosed);
}

LRESULT FwDialog::SendControlID(int nID, UINT wMsg, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(nID);
    return control ? SendMessageW(control, wMsg, wParam, lParam) : 0;
}

bool FwDialog::PostControlID(int nID, UINT wMsg, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(nID);
    return control && PostMessageW(control, wMsg, wParam, lParam);
}

void FwDialog::EnableControlHWND(HWND hCtl, bool bEnable) {
    if (hCtl) EnableWindow(hCtl, bEnable);
}

void FwDialog::EnableControlID(int nID, bool bEnable) { EnableControlHWND(GetDlgItem(nID), bEnable); }

void FwDialog::ShowControlHWND(HWND hCtl, bool bShow) {
    if (hCtl) ShowWindow(hCtl, bShow ? SW_SHOW : SW_HIDE);
}

void FwDialog::ShowControlID(int nID, bool bShow) { ShowControlHWND(GetDlgItem(nID), bShow); }

void FwDialog::UpdateControlHWND(HWND hCtl) {
    if (hCtl) UpdateWindow(hCtl);
}

void FwDialog::UpdateControlID(int nID) { UpdateControlHWND(GetDlgItem(nID)); }

void FwDialog::SetFocusHWND(HWND hCtl) { SetFocus(hCtl); }

void FwDialog::SetFocusID(int nID) { SetFocus(GetDlgItem(nID)); }

void FwDialog::SetTextHWND(HWND hCtl, const wchar_t* pszText) { SetWindowTextW(hCtl, pszText); }

void FwDialog::SetTextID(int nID, const wchar_t* pszText) { SetWindowTextW(GetDlgItem(nID), pszText); }

void FwDialog::GetTextHWND(HWND hCtl, wchar_t* pszText, UINT nLen) { GetWindowTextW(hCtl, pszText, int(nLen)); }

void FwDialog::GetTextID(int nID, wchar_t* pszText, UINT nLen) { GetTextHWND(GetDlgItem(nID), pszText, nLen); }

void FwDialog::SimulateButton(int nID) {
    PostMessageW(hWindow, WM_COMMAND, MAKEWPARAM(nID & 0xFFFF, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(nID)));
}

void FwDialog::DlgDispatch(TMessage& msg) {
    if (msg.Msg == WM_INITDIALOG)
        OnInitDialog(msg);
    else
        DlgProc(msg);
}

INT_PTR ExecuteDialog(std::unique_ptr<FwDialog> dialog) { return dialog->Execute(); }

}  // namespace rv
