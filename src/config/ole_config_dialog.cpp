#include "config/ole_config_dialog.h"

#include <zadi20.h>

#include <vector>

#include "common/com_boundary.h"
#include "config/ole_config_dialog_ids.h"
#include "config/recent_files.h"
#include "container/insert_object_dialog.h"
#include "container/ole_container.h"
#include "common/host_resource_ids.h"
#include "object/host_resources.h"

namespace rv {

namespace {

// Two steps are needed: ## pastes its argument unexpanded, so the outer macro expands the name
// first. RES_OLECONT_EDITDLG thus becomes L"EditOLEDlg"; with one step it would become the unknown
// name LRES_OLECONT_EDITDLG.
#define RV_WIDE_TEXT_(text) L##text
#define RV_WIDE_TEXT(text) RV_WIDE_TEXT_(text)
constexpr wchar_t kTemplateName[] = RV_WIDE_TEXT(RES_OLECONT_EDITDLG);

// A handler that runs only for a click (BN_CLICKED): a button of a template
// with BS_NOTIFY also reports focus changes through the same command.
#define CLICK_HANDLER(Method)                                                      \
    (+[](::rv::FwWindow& window, ::rv::TMessage& msg) {                            \
        if (::rv::FwWindow::GetCommandCode(msg) == BN_CLICKED)                     \
            static_cast<TOLEConfigDialog&>(window).TOLEConfigDialog::Method(msg);  \
    })

// The message for an insert that changed nothing; none when the user cancelled.
const wchar_t* InsertProblem(InsertOutcome outcome) {
    switch (outcome) {
        case InsertOutcome::Inserted:
        case InsertOutcome::Cancelled: return nullptr;
        case InsertOutcome::ClassKilled: return kConfigClassKilled;
        case InsertOutcome::NotOleClass: return kConfigClassNotOle;
        case InsertOutcome::LinkNotPossible: return kConfigLinkNotPossible;
        case InsertOutcome::NoView:
        case InsertOutcome::Failed: break;
    }
    return kConfigUnsupportedObject;
}

// Cancel as FwDialog has it, for clicks only.
void CancelOnClick(FwWindow& window, TMessage& msg) {
    // The qualified name calls FwDialog's own Cancel without virtual dispatch.
    if (FwWindow::GetCommandCode(msg) == BN_CLICKED) static_cast<FwDialog&>(window).FwDialog::Cancel(msg);
}

// The dialog's commands, as a message map: the control and what a click on
// it does. Cancel is FwDialog's, registered at construction.
struct DialogCommand {
    UINT id;
    FwHandler onClick;
};
// OnInitDialog registers these one by one. A new button needs a row here, and a wrapper as well if
// CheckBtn is to enable or disable it.
const DialogCommand kDialogCommands[] = {
    {IDOK, CLICK_HANDLER(Ok)},
    {IDC_OLECONF_HELP, CLICK_HANDLER(OnHelp)},
    {IDC_OLECONF_FILE_OPT, CLICK_HANDLER(OnFileOptClick)},
    {IDC_OLECONF_FILE_OPEN, CLICK_HANDLER(OnFileOpenBtnClick)},
    {IDC_OLECONF_EMBEDDED_OPT, CLICK_HANDLER(OnEmbeddedOptClick)},
    {IDC_OLECONF_EMBEDDED_ADD, CLICK_HANDLER(OnEmbeddedAddBtnClick)},
    {IDC_OLECONF_EMBEDDED_EDIT, CLICK_HANDLER(OnEmbeddedEditBtnClick)},
    {IDC_OLECONF_FORMULA_OPT, CLICK_HANDLER(OnFormulaOptClick)},
    {IDC_OLECONF_FORMULA_EDITOR, CLICK_HANDLER(OnFormulaEditBtnClick)},
};

// The folder part of a file name: up to and including its last "\" or ":".
std::wstring FolderOf(const std::wstring& name) {
    // "C:\data\a.xls" gives "C:\data\", "C:a.xls" gives "C:", and "a.xls" gives an empty string,
    // for which the caller leaves the current directory alone.
    const size_t end = name.find_last_of(L"\\:");
    return end == std::wstring::npos ? std::wstring() : name.substr(0, end + 1);
}

// The process's current directory, set back when the holder goes: the file
// dialog opens in the folder of the name given, and the host's relative paths
// and the search path of its libraries stay where they were.
class CurrentDirectoryKept {
public:
    CurrentDirectoryKept() {
        // With no buffer the call answers the size including the terminating zero; with a large
        // enough one it answers the length without it.
        const DWORD chars = GetCurrentDirectoryW(0, nullptr);
        if (chars == 0) return;
        m_saved.resize(chars);
        const DWORD length = GetCurrentDirectoryW(chars, m_saved.data());
        // A length of chars or more means that the directory grew longer between the two calls and
        // was not copied. The empty string then makes the destructor restore nothing.
        m_saved.resize(length < chars ? length : 0);
    }
    CurrentDirectoryKept(const CurrentDirectoryKept&) = delete;
    CurrentDirectoryKept& operator=(const CurrentDirectoryKept&) = delete;
    ~CurrentDirectoryKept() {
        if (!m_saved.empty()) SetCurrentDirectoryW(m_saved.c_str());
    }

private:
    std::wstring m_saved;
};

}  // namespace

// Keeps plain pointers to the parent and the report object, so both must outlive the dialog. The
// Cancel handler is registered here, the other commands in OnInitDialog.
TOLEConfigDialog::TOLEConfigDialog(FwInterfaceObject* AParent, RvXOleContainerObject* TheObject, HMODULE hLibrary)
    : FwDialog(AParent), m_Object(TheObject), m_hLibrary(hLibrary) {
    // The cancel button acts on clicks only, as every button of this dialog.
    AddControlHandler(IDCANCEL, &CancelOnClick);
}

const wchar_t* TOLEConfigDialog::GetTemplate() { return kTemplateName; }

void TOLEConfigDialog::OnClose(TMessage& msg) { FwDialog::OnClose(msg); }

INT_PTR TOLEConfigDialog::Execute() {
    // Declared before the dialog runs, so the wrappers let go of their controls on every way out,
    // an exception included, and after the opening content has been put back.
    struct UnbindAtEnd {
        TOLEConfigDialog& dialog;
        ~UnbindAtEnd() { dialog.UnbindControlWrappers(); }
    } unbind{*this};
    const INT_PTR result = FwDialog::Execute();
    if (result == kDialogOk) {
        // With OK the inserted object stays, so the one set aside is closed and the record that
        // would bring it back is dropped.
        m_OpeningContent.reset();
        m_OpeningObject.Close();
    } else {
        // Any result other than kDialogOk, a failure to open the dialog included, counts as a
        // cancel.
        RestoreOpeningContent();
    }
    return result;
}

void TOLEConfigDialog::RestoreOpeningContent() {
    // No record means that no insert succeeded, so the container still holds the object it had at
    // opening.
    if (!m_OpeningContent) return;
    const OpeningContent opening = *m_OpeningContent;
    // Cleared before the work starts, so a second call finds nothing left to undo.
    m_OpeningContent.reset();
    // The object inserted goes, and its hold on the view notification with it.
    if (TOleContainer* container = m_Object->OleContainerIfAny()) container->PutObjectBack(m_OpeningObject);
    // The flags describe the opening object, so they are set after it is back in the container.
    RestoreContentFlags(opening.contentProvided, opening.adviseSinkSet);
}

// Sets the view notification separately just for an object that had it without the content flag;
// in the other cases SetContentProvided is the one call made.
void TOLEConfigDialog::RestoreContentFlags(bool contentProvided, bool adviseSinkSet) {
    m_Object->SetContentProvided(contentProvided);
    if (adviseSinkSet && !contentProvided) m_Object->SetViewAdviseSink(true);
}

// The one list that both binding and unbinding walk, so neither can miss a wrapper. The array size
// in the return type must grow with it.
std::array<std::pair<TRCObject*, UINT>, 9> TOLEConfigDialog::ControlWrappers() {
    return {{
        {&FileOpt, IDC_OLECONF_FILE_OPT},
        {&FileComboBox, IDC_OLECONF_FILE_COMBO},
        {&FileOpenBtn, IDC_OLECONF_FILE_OPEN},
        {&FormulaOpt, IDC_OLECONF_FORMULA_OPT},
        {&FormulaEdit, IDC_OLECONF_FORMULA_EDIT},
        {&FormulaEditBtn, IDC_OLECONF_FORMULA_EDITOR},
        {&EmbeddedOpt, IDC_OLECONF_EMBEDDED_OPT},
        {&EmbeddedAddBtn, IDC_OLECONF_EMBEDDED_ADD},
        {&EmbeddedEditBtn, IDC_OLECONF_EMBEDDED_EDIT},
    }};
}

void TOLEConfigDialog::BindControlWrappers() {
    for (const auto& [wrapper, id] : ControlWrappers()) wrapper->Bind(id, hWindow);
    // From here on CheckBtn acts; before this it returns at once.
    m_bControlsBound = true;
}

void TOLEConfigDialog::UnbindControlWrappers() {
    for (const auto& entry : ControlWrappers()) entry.first->Unbind();
    m_bControlsBound = false;
}

// Falls back on the module given at construction when there is no parent.
HMODULE TOLEConfigDialog::ParentLibrary() const { return Parent ? Parent->hLibrary : m_hLibrary; }

void TOLEConfigDialog::ShowProblem(const wchar_t* text) {
    MessageBoxW(hWindow, text, kConfigProblemCaption, kConfigMessageStyle);
}

// ---- Start ------------------------------------------------------------------------

void TOLEConfigDialog::OnInitDialog(TMessage& msg) {
    FwDialog::OnInitDialog(msg);
    for (const DialogCommand& command : kDialogCommands) AddControlHandler(command.id, command.onClick);

    // The wrappers act on no window until bound, so this must come before the lists and fields are
    // filled.
    BindControlWrappers();

    for (const std::wstring& name : LoadRecentFiles()) FileComboBox.AddComboItem(name);
    // The first recent file is preselected; with an empty list the message fails and nothing is
    // selected. A ctFile object replaces this choice below.
    FileComboBox.SetComboSelection(0);

    switch (m_Object->ContentType()) {
        case ctFile: {
            const std::wstring name = m_Object->GetStringContent();
            // An object without a file name yet adds no empty entry to the list.
            if (name.empty())
                FileComboBox.SetComboSelection(-1);
            else
                SelectFileEntry(name);
            SetFocusHWND(FileComboBox.Handle());
            break;
        }
        case ctFormula:
            FormulaEdit.SetText(m_Object->GetStringContent());
            SetFocusHWND(FormulaEdit.Handle());
            break;
        default: break;
    }
    // Brings buttons and groups in line with the stored type, after the fields have been filled.
    CheckBtn(m_Object->ContentType());
    CtlAddCtlSupportAlike(hWindow, Parent ? Parent->hWindow : nullptr, 0);
}

std::wstring TOLEConfigDialog::FileComboText() {
    std::vector<wchar_t> text(size_t(kFormulaEditorChars), L'\0');
    GetTextHWND(FileComboBox.Handle(), text.data(), UINT(text.size()));
    // Forces an end inside the buffer, since the return below reads up to the first zero.
    text.back() = L'\0';
    return text.data();
}

// Selects the entry for the name and adds it first when the list lacks it. The comparison ignores
// case: with "C:\A.XLS" in the list, "c:\a.xls" selects that entry and adds none.
void TOLEConfigDialog::SelectFileEntry(const std::wstring& name) {
    const HWND combo = FileComboBox.Handle();
    const auto find = [&] {
        return int(SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name.c_str())));
    };
    int index = find();
    if (index == CB_ERR) {
        FileComboBox.AddComboItem(name);
        // Searched again because a sorting list may put the new entry anywhere. If adding failed,
        // this is CB_ERR (-1) again, and the selection is cleared.
        index = find();
    }
    FileComboBox.SetComboSelection(index);
}

// ---- Option buttons -----------------------------------------------------------------

void TOLEConfigDialog::CheckBtn(TOLEContentType type) {
    if (!m_bControlsBound) return;  // before WM_INITDIALOG or after the end
    const auto fileGroup = [&](bool on) {
        FileComboBox.Enable(on);
        FileOpenBtn.Enable(on);
    };
    const auto formulaGroup = [&](bool on) {
        FormulaEdit.Enable(on);
        FormulaEditBtn.Enable(on);
    };
    // Each of the three types checks its own button, enables its own group and turns the other two
    // off, so one option at most stays checked for Ok to read. Another type changes nothing.
    switch (type) {
        case ctObject:
            EmbeddedOpt.SetCheck(true);
            EmbeddedAddBtn.Enable(true);
            // Editing needs an object to show, so this button follows the content flag, while Add
            // is available without one.
            EmbeddedEditBtn.Enable(m_Object->ContentProvided());
            SetFocusHWND(EmbeddedOpt.Handle());
            FileOpt.SetCheck(false);
            fileGroup(false);
            FormulaOpt.SetCheck(false);
            formulaGroup(false);
            break;
        case ctFile:
            FileOpt.SetCheck(true);
            fileGroup(true);
            SetFocusHWND(FileOpt.Handle());
            EmbeddedOpt.SetCheck(false);
            EmbeddedAddBtn.Enable(false);
            EmbeddedEditBtn.Enable(false);
            FormulaOpt.SetCheck(false);
            formulaGroup(false);
            break;
        case ctFormula:
            FormulaOpt.SetCheck(true);
            formulaGroup(true);
            SetFocusHWND(FormulaOpt.Handle());
            FileOpt.SetCheck(false);
            fileGroup(false);
            EmbeddedOpt.SetCheck(false);
            EmbeddedAddBtn.Enable(false);
            EmbeddedEditBtn.Enable(false);
            break;
        default: break;
    }
}

void TOLEConfigDialog::OnFileOptClick(TMessage&) {
    CheckBtn(ctFile);
    // CheckBtn has left the focus on the option button; this moves it on to the field the user
    // will fill in.
    SetFocusHWND(FileComboBox.Handle());
}

void TOLEConfigDialog::OnFormulaOptClick(TMessage&) {
    CheckBtn(ctFormula);
    SetFocusHWND(FormulaEdit.Handle());
}

void TOLEConfigDialog::OnEmbeddedOptClick(TMessage&) {
    CheckBtn(ctObject);
    // CheckBtn goes by the content flag alone. While the type stored in the report object is not
    // ctObject, the Edit button is turned off again here.
    if (m_Object->ContentType() != ctObject) EmbeddedEditBtn.Enable(false);
}

// ---- File ---------------------------------------------------------------------------

void TOLEConfigDialog::OnFileOpenBtnClick(TMessage&) {
    const std::wstring text = FileComboText();
    // One character more than the dialog is told of, so the last one can hold a terminating zero.
    std::vector<wchar_t> name(size_t(kFileDialogChars) + 1, L'\0');
    // Lives until the function returns, so the directory is set back after the file dialog,
    // whether a file was chosen or not.
    CurrentDirectoryKept directory;
    if (text.empty()) {
        // The three characters are copied without a terminator; the zeros the buffer was filled
        // with end the text.
        std::wstring(L"*.*").copy(name.data(), 3);
    } else {
        const std::wstring folder = FolderOf(text);
        if (!folder.empty()) SetCurrentDirectoryW(folder.c_str());
        text.copy(name.data(), size_t(kFileDialogChars));
    }
    const std::wstring title = MyLoadStr(ParentLibrary(), IDS_OLECONT_FILEDLG_TITLE);
    const std::wstring filter = MyLoadStr(ParentLibrary(), IDS_OLECONT_FILEDLG_FILTER);
    // The name buffer goes both ways: it holds the text shown at first and, after a choice, the
    // file chosen.
    const BOOL chosen = CtlGetNameDlgW(hWindow, title.c_str(), 0, L"", nullptr, 0, filter.c_str(), L"", 0,
                                       kFileDialogFlags, name.data(), kFileDialogChars);
    name.back() = L'\0';
    if (!chosen) return;
    SelectFileEntry(name.data());
}

// ---- Embedded object ------------------------------------------------------------------

void TOLEConfigDialog::OnEmbeddedAddBtnClick(TMessage&) {
    const bool hadContent = m_Object->ContentProvided();
    const bool hadAdvise = m_Object->AdviseSinkSet();
    if (hadContent) m_Object->SetContentProvided(false);
    // The view lets go of the report object before its OLE object is
    // replaced or set aside, whatever the content flag says.
    if (hadAdvise) m_Object->SetViewAdviseSink(false);

    // The first insert sets the object the dialog opened with aside, to be
    // put back unless the dialog ends with OK; a later one replaces the
    // object inserted before it, which goes.
    TOleContainer::SetAside earlierInsert;
    TOleContainer::SetAside& replaced = m_OpeningContent ? earlierInsert : m_OpeningObject;
    // No container for want of memory: the insert failed, and says so.
    TOleContainer* container =
        CatchReturnValue<TOleContainer*>(nullptr, [&] { return m_Object->GetOleContainer(); });
    const InsertOutcome outcome =
        container ? InsertObjectDialog(*container, hWindow, &replaced) : InsertOutcome::Failed;

    if (outcome == InsertOutcome::Inserted) {
        if (!m_OpeningContent) m_OpeningContent = OpeningContent{hadContent, hadAdvise};
        if (container->HasObject()) {
            m_Object->SetContentProvided(true);
        } else {
            ShowProblem(kConfigNoOleObject);
            ShowProblem(kConfigUnsupportedObject);
        }
    } else {
        // Nothing was replaced: the object held keeps its flag and view notification.
        RestoreContentFlags(hadContent, hadAdvise);
        if (const wchar_t* problem = InsertProblem(outcome)) ShowProblem(problem);
    }
    CheckBtn(ctObject);
}

void TOLEConfigDialog::OnEmbeddedEditBtnClick(TMessage&) {
    CheckBtn(ctObject);
    if (!m_Object->ContentProvided()) return;
    TOleContainer* container = m_Object->OleContainerIfAny();
    // The flag alone is not enough: the container may be missing or hold no object, and then
    // nothing is opened.
    if (container && container->HasObject()) container->DoVerb(OLEIVERB_SHOW);
}

// ---- Formula --------------------------------------------------------------------------

void TOLEConfigDialog::OnFormulaEditBtnClick(TMessage&) {
    static const wchar_t kNoTables[] = L"";
    // The structure begins with its own size.
    scRvDlgEditLineExParams12a params{sizeof(scRvDlgEditLineExParams12a), 0, 0, kNoTables, kFormulaEditorFlags};
    std::vector<wchar_t> text(size_t(kFormulaEditorChars) + 1, L'\0');
    // The editor starts with the text now in the field, saved or not.
    GetTextHWND(FormulaEdit.Handle(), text.data(), UINT(kFormulaEditorChars));
    const std::wstring title = MyLoadStr(m_hLibrary, IDS_OLECONT_FORMULA_TITLE);
    auto api = m_Object->GetAPIWrapper();
    if (!api) return;
    api->fnRvDlgEditLineExW(m_Object->Job(), hWindow, text.data(), kFormulaEditorChars, kFormulaEditorStyle,
                            title.c_str(), m_Object->Placement() != 0 ? kRvTrue : 0, &params);
    // The editor was given kFormulaEditorChars characters, so the last of them is made zero before
    // the buffer is read as text.
    text[size_t(kFormulaEditorChars) - 1] = L'\0';
    FormulaEdit.SetText(text.data());
}

// ---- Help and OK ------------------------------------------------------------------------

void TOLEConfigDialog::OnHelp(TMessage&) {
    // Without a notification sink the click does nothing.
    if (auto sink = m_Object->GetNtfySink()) sink->InvokeHelp(kConfigDialogHelpContext);
}

// Copies the dialog's choice into the report object while the controls are still bound, then lets
// FwDialog end the dialog. Recent files are saved for a file choice alone.
void TOLEConfigDialog::Ok(TMessage& msg) {
    if (EmbeddedOpt.GetCheck()) m_Object->SetContentType(ctObject);
    if (FileOpt.GetCheck()) {
        m_Object->SetContentType(ctFile);
        // The text in the field counts, so a name typed by hand is taken too.
        m_Object->SetStringContent(FileComboText());
        std::vector<std::wstring> names;
        const int count = FileComboBox.GetItemCount();
        // Takes the entries from the top of the list, at most kRecentFilesLimit of them.
        for (int i = 0; i < count && i < kRecentFilesLimit; ++i) names.push_back(FileComboBox.GetComboItem(i));
        SaveRecentFiles(names);
    }
    if (FormulaOpt.GetCheck()) {
        m_Object->SetContentType(ctFormula);
        m_Object->SetStringContent(FormulaEdit.GetText());
    }
    FwDialog::Ok(msg);
}

// Shows the dialog over the owner window and returns its result. The parent is a local object the
// dialog points to, so the dialog must not be used after this returns.
INT_PTR RunConfigDialog(RvXOleContainerObject& object, HWND owner) {
    FwInterfaceObject parent;  // carries the host's window and resource module
    parent.hWindow = owner;
    parent.hLibrary = object.ResourceModule();
    return ExecuteDialog(FwNew<TOLEConfigDialog>(&parent, &object, object.ResourceModule()));
}

}  // namespace rv
