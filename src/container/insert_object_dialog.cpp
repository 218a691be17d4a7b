#include "container/insert_object_dialog.h"

#include <ole2.h>
#include <oledlg.h>

#include <string>
#include <vector>

#include "common/com_boundary.h"
#include "common/holders.h"
#include "common/module_function.h"
#include "common/text_conversions.h"
#include "container/refused_classes.h"

namespace rv {

namespace {

// The dialog's outcomes besides a choice.
enum class DialogOutcome { Chosen, Cancelled, Failed, NotShown };

// The dialog only reports the choice; the object is made here, in the
// container's storage, so that the file is named in wide characters. The
// dialog offers linking a file (IOF_CHECKLINK on return) where it can; the
// container shows its objects' content, never an icon.
constexpr DWORD kInsertFlags = IOF_SELECTCREATENEW | IOF_DISABLEDISPLAYASICON;

// Room for the file name in the dialog's structure.
constexpr UINT kFileChars = MAX_PATH;

// What the dialog's function pointer types are, as oledlg exports them.
using InsertObjectWFn = UINT(WINAPI*)(LPOLEUIINSERTOBJECTW);
using InsertObjectAFn = UINT(WINAPI*)(LPOLEUIINSERTOBJECTA);

// Watches the windows made on this thread while it lives (a CBT hook): tells
// a dialog function that showed a dialog from one that returned at once, and
// reads the dialog's file field as the dialog goes, in wide characters.
class DialogWatch {
public:
    DialogWatch() : m_previous(s_current) {
        s_current = this;
        m_hook = SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
    }
    DialogWatch(const DialogWatch&) = delete;
    DialogWatch& operator=(const DialogWatch&) = delete;
    ~DialogWatch() {
        if (m_hook) UnhookWindowsHookEx(m_hook);
        s_current = m_previous;
    }
    bool Watching() const { return m_hook != nullptr; }
    int WindowsMade() const { return m_made; }
    // The dialog's file field was showing when the dialog went: the user
    // chose to create the object from a file.
    bool FileFieldShown() const { return m_fileFieldShown; }
    const std::wstring& FileFieldText() const { return m_fileText; }

private:
    static bool IsDialogWindow(HWND window) {
        wchar_t cls[16] = {};
        GetClassNameW(window, cls, 16);
        return lstrcmpW(cls, L"#32770") == 0 && !(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD);
    }
    // The field that holds the file name: the one oledlg.h names, or else the
    // dialog's only edit field (Wine's dialog numbers its controls its own way).
    static HWND FileField(HWND dialog) {
        if (HWND field = GetDlgItem(dialog, IDC_IO_FILEDISPLAY)) return field;
        return FindWindowExW(dialog, nullptr, L"Edit", nullptr);
    }
    void Destroying(HWND window) {
        if (window != m_dialog) return;
        m_dialog = nullptr;
        HWND field = FileField(window);
        // The dialog itself is hidden by now: the field's own style tells.
        m_fileFieldShown = field && (GetWindowLongPtrW(field, GWL_STYLE) & WS_VISIBLE);
        if (!field) return;
        try {
            const int length = GetWindowTextLengthW(field);
            std::wstring text(size_t(length) + 1, L'\0');
            text.resize(size_t(GetWindowTextW(field, text.data(), length + 1)));
            m_fileText = std::move(text);
        } catch (...) {
            m_fileText.clear();  // the dialog's own ANSI text serves then
        }
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (DialogWatch* watch = s_current) {
            HWND window = reinterpret_cast<HWND>(wParam);
            if (code == HCBT_CREATEWND) {
                ++watch->m_made;
            } else if (code == HCBT_ACTIVATE && !watch->m_dialog && !watch->m_seenDialog && IsDialogWindow(window)) {
                watch->m_dialog = window;  // the first dialog: the insert dialog itself
                watch->m_seenDialog = true;
            } else if (code == HCBT_DESTROYWND) {
                watch->Destroying(window);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    // The dialogs are modal and run on the thread of the host's windows: one
    // watch at a time.
    static DialogWatch* s_current;
    DialogWatch* m_previous;
    HHOOK m_hook = nullptr;
    int m_made = 0;
    HWND m_dialog = nullptr;
    bool m_seenDialog = false;
    bool m_fileFieldShown = false;
    std::wstring m_fileText;
};

DialogWatch* DialogWatch::s_current = nullptr;

// Set once the wide-character dialog was seen to return at once without a
// window: from then on the ANSI one is shown.
bool g_wideDialogIsStub = false;

// Wine's ANSI dialog ends a cancelled run with OLEUI_FALSE rather than
// OLEUI_CANCEL, and a run in which it failed to make the object from the
// file with OLEUI_FALSE and the error in `sc`: after a dialog was shown,
// OLEUI_FALSE without an error means the user cancelled.
DialogOutcome OutcomeOf(UINT result, SCODE sc, const DialogWatch& watch) {
    if (result == OLEUI_OK) return DialogOutcome::Chosen;
    if (result == OLEUI_CANCEL) return DialogOutcome::Cancelled;
    if (result == OLEUI_FALSE && SUCCEEDED(sc) && watch.Watching() && watch.WindowsMade() > 0)
        return DialogOutcome::Cancelled;
    return DialogOutcome::Failed;
}

// Shows the dialog, in its wide or its ANSI form, for the choice of a class
// or a file; `file` receives the name of the file the dialog settled on.
template <class Dialog, class Char, class Show>
UINT RunInsertDialog(Show show, HWND owner, Dialog& dialog, std::vector<Char>& file) {
    file.assign(kFileChars, Char());
    dialog = Dialog{};
    dialog.cbStruct = sizeof dialog;
    dialog.dwFlags = kInsertFlags;
    dialog.hWndOwner = owner;
    dialog.lpszFile = file.data();
    dialog.cchFile = kFileChars;
    dialog.iid = IID_IOleObject;
    const UINT result = show(&dialog);
    file.back() = Char();
    return result;
}

// The class, or the file and whether to link to it, as the dialog reports it.
template <class Dialog>
void TakeChoice(const Dialog& dialog, bool fromFile, InsertChoice& choice) {
    choice.fromFile = fromFile;
    choice.link = fromFile && (dialog.dwFlags & IOF_CHECKLINK) != 0;
    choice.clsid = dialog.clsid;
}

DialogOutcome ShowWide(InsertObjectWFn show, HWND owner, InsertChoice& choice) {
    OLEUIINSERTOBJECTW dialog;
    std::vector<wchar_t> file;
    DialogWatch watch;
    const UINT result = RunInsertDialog(show, owner, dialog, file);
    if (result == OLEUI_FALSE && watch.Watching() && watch.WindowsMade() == 0) return DialogOutcome::NotShown;
    const DialogOutcome outcome = OutcomeOf(result, dialog.sc, watch);
    if (outcome == DialogOutcome::Chosen) {
        TakeChoice(dialog, (dialog.dwFlags & IOF_SELECTCREATEFROMFILE) != 0, choice);
        choice.fileName = file.data();
    }
    return outcome;
}

// The file the ANSI dialog settled on: the text of its file field in wide
// characters when the dialog's own ANSI text is that text converted (as the
// system converts it, look-alikes included), so that characters outside the
// code page survive; otherwise the dialog's ANSI text.
std::wstring ChosenFileName(const std::wstring& typed, const char* ansiFile) {
    if (!typed.empty() && lstrcmpiA(ToAnsiWithBestFit(typed).c_str(), ansiFile) == 0) return typed;
    return FromAnsi(ansiFile);
}

DialogOutcome ShowAnsi(InsertObjectAFn show, HWND owner, InsertChoice& choice) {
    OLEUIINSERTOBJECTA dialog;
    std::vector<char> file;
    DialogWatch watch;
    const UINT result = RunInsertDialog(show, owner, dialog, file);
    const DialogOutcome outcome = OutcomeOf(result, dialog.sc, watch);
    if (outcome == DialogOutcome::Chosen) {
        // Wine's dialog does not report the choice of a file in dwFlags: the
        // file field showing when it closed tells.
        TakeChoice(dialog, (dialog.dwFlags & IOF_SELECTCREATEFROMFILE) != 0 || watch.FileFieldShown(), choice);
        choice.fileName = ChosenFileName(watch.FileFieldText(), file.data());
    }
    return outcome;
}

DialogOutcome ShowDialog(HWND owner, InsertChoice& choice) {
    // Loaded for the dialog only: a module that imports the system's dialog
    // library brings the shell's libraries into every host.
    const UniqueModule library(LoadSystemLibrary(L"oledlg.dll"));
    auto wide = ModuleFunction<InsertObjectWFn>(library.Get(), "OleUIInsertObjectW");
    auto ansi = ModuleFunction<InsertObjectAFn>(library.Get(), "OleUIInsertObjectA");
    if (wide && !g_wideDialogIsStub) {
        const DialogOutcome outcome = ShowWide(wide, owner, choice);
        if (outcome != DialogOutcome::NotShown) return outcome;
        g_wideDialogIsStub = true;
    }
    return ansi ? ShowAnsi(ansi, owner, choice) : DialogOutcome::NotShown;
}

// The class of the object the choice makes: the chosen class, or the class
// the system finds for the file (CLSID_NULL when it finds none).
CLSID ClassOfChoice(const InsertChoice& choice) {
    if (!choice.fromFile) return choice.clsid;
    CLSID clsid = CLSID_NULL;
    if (FAILED(GetClassFile(choice.fileName.c_str(), &clsid))) return CLSID_NULL;
    return clsid;
}

HRESULT MakeChosenObject(const InsertChoice& choice, IStorage* storage, IOleClientSite* site, IOleObject** object) {
    if (choice.fromFile && choice.fileName.empty()) return E_INVALIDARG;
    if (choice.link)
        return OleCreateLinkToFile(choice.fileName.c_str(), IID_IOleObject, OLERENDER_DRAW, nullptr, site, storage,
                                   reinterpret_cast<void**>(object));
    if (choice.fromFile)
        return OleCreateFromFile(CLSID_NULL, choice.fileName.c_str(), IID_IOleObject, OLERENDER_DRAW, nullptr, site,
                                 storage, reinterpret_cast<void**>(object));
    return OleCreate(choice.clsid, IID_IOleObject, OLERENDER_DRAW, nullptr, site, storage,
                     reinterpret_cast<void**>(object));
}

}  // namespace

InsertOutcome InsertChosenObject(TOleContainer& container, const InsertChoice& choice,
                                 TOleContainer::SetAside* replaced) {
    const CLSID clsid = ClassOfChoice(choice);
    if (clsid != CLSID_NULL) {
        switch (RefusalOfClass(clsid)) {
            case ClassRefusal::None: break;
            case ClassRefusal::Killed: return InsertOutcome::ClassKilled;
            case ClassRefusal::NotOleObject: return InsertOutcome::NotOleClass;
        }
    }
    bool withoutView = false;
    const HRESULT hr = container.CreateObject(
        [&](IStorage* storage, IOleClientSite* site, IOleObject** object) {
            const HRESULT made = MakeChosenObject(choice, storage, site, object);
            if (FAILED(made) || !*object) return made;
            // The container draws its object through its view: one without is
            // refused (closed by the container) before it takes the old one's place.
            Microsoft::WRL::ComPtr<IViewObject2> view2;
            Microsoft::WRL::ComPtr<IViewObject> view;
            withoutView = FAILED((*object)->QueryInterface(IID_PPV_ARGS(&view2))) &&
                          FAILED((*object)->QueryInterface(IID_PPV_ARGS(&view)));
            return withoutView ? E_NOINTERFACE : made;
        },
        DVASPECT_CONTENT, replaced);
    if (SUCCEEDED(hr)) return InsertOutcome::Inserted;
    if (withoutView) return InsertOutcome::NoView;
    return choice.link ? InsertOutcome::LinkNotPossible : InsertOutcome::Failed;
}

InsertOutcome InsertObjectDialog(TOleContainer& container, HWND owner, TOleContainer::SetAside* replaced) {
    return CatchReturnValue(InsertOutcome::Failed, [&] {
        InsertChoice choice;
        switch (ShowDialog(owner, choice)) {
            case DialogOutcome::Chosen: break;
            case DialogOutcome::Cancelled: return InsertOutcome::Cancelled;
            case DialogOutcome::Failed:
            case DialogOutcome::NotShown: return InsertOutcome::Failed;
        }
        return InsertChosenObject(container, choice, replaced);
    });
}

}  // namespace rv
