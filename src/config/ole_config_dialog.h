// TOLEConfigDialog: the modal dialog in which the user chooses what an OLE
// container object shows: a file (typed, taken from the list of recently used
// files or chosen with the file dialog), an embedded OLE object (inserted with
// the system's insert-object dialog, opened in its server for editing), or a
// formula of the host whose value names the file.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <utility>

#include "config/controls.h"
#include "windowing/dialog.h"
#include "object/report_object.h"

namespace rv {

// Help context of the configuration dialog.
inline constexpr INT32 kConfigDialogHelpContext = kOleContainerHelpContext;

// Captions and texts of the dialog's message boxes.
inline constexpr wchar_t kConfigProblemCaption[] = L"Problem";
inline constexpr wchar_t kConfigUnsupportedObject[] =
    L"This object type does not support the interfaces needed for a Ravelin OLE object";
inline constexpr wchar_t kConfigNoOleObject[] = L"m_Object.OleContainer.OleObjectInterface = nil";
inline constexpr wchar_t kConfigClassKilled[] = L"This object type is disabled on this system and cannot be inserted";
inline constexpr wchar_t kConfigClassNotOle[] = L"This object type is not an OLE object type and cannot be inserted";
inline constexpr wchar_t kConfigLinkNotPossible[] =
    L"A link to this file cannot be made on this system; insert the file without a link";
inline constexpr UINT kConfigMessageStyle = MB_TASKMODAL | MB_ICONERROR;

// Values the dialog hands to the host's formula editor and the file dialog.
inline constexpr INT32 kFormulaEditorChars = 32786;
inline constexpr UINT32 kFormulaEditorStyle = 0x10000000;
inline constexpr UINT32 kFormulaEditorFlags = 0x80000000;
inline constexpr DWORD kFileDialogFlags = 0x02000000;
inline constexpr INT32 kFileDialogChars = 1024;  // and a terminator

class TOLEConfigDialog : public FwDialog {
public:
    const wchar_t* GetTemplate() override;
    void OnClose(TMessage& msg) override;
    void OnInitDialog(TMessage& msg) override;
    void Ok(TMessage& msg) override;

    // Runs the dialog modally; the control wrappers let go of their controls
    // when it has ended, whichever way it ended. An object inserted while it
    // ran stays only when it ended with OK: Cancel and the close box give the
    // report object back the content it had, its OLE object and flags as they
    // were.
    INT_PTR Execute() override;

    // Ticks the option button of the content type, enables its controls and
    // gives it the focus; unticks and disables the other two groups. Any
    // other value changes nothing.
    void CheckBtn(TOLEContentType type);

    void OnHelp(TMessage& msg);
    void OnFileOptClick(TMessage& msg);
    void OnFileOpenBtnClick(TMessage& msg);
    void OnEmbeddedOptClick(TMessage& msg);
    void OnEmbeddedAddBtnClick(TMessage& msg);
    void OnEmbeddedEditBtnClick(TMessage& msg);
    void OnFormulaOptClick(TMessage& msg);
    void OnFormulaEditBtnClick(TMessage& msg);

    // True while the control wrappers are bound to the dialog's controls (from
    // WM_INITDIALOG until the dialog has ended).
    bool ControlWrappersBound() const { return m_bControlsBound; }

protected:
    // Creates no window. AParent carries the owner window and the resource
    // module the template comes from.
    TOLEConfigDialog(FwInterfaceObject* AParent, RvXOleContainerObject* TheObject, HMODULE hLibrary);

private:
    // The control wrappers and the controls they drive, one entry each.
    std::array<std::pair<TRCObject*, UINT>, 9> ControlWrappers();
    void BindControlWrappers();
    void UnbindControlWrappers();
    // The file combo box's text, at most kFormulaEditorChars - 1 characters.
    std::wstring FileComboText();
    // Selects the entry that is `name` (in any case), appending it first when
    // the list lacks it.
    void SelectFileEntry(const std::wstring& name);
    // The module of the dialog's parent, which holds the file dialog's texts.
    HMODULE ParentLibrary() const;
    void ShowProblem(const wchar_t* text);
    // The content flag and view notification as they were before an insert.
    void RestoreContentFlags(bool contentProvided, bool adviseSinkSet);
    // Puts the content the dialog opened with back, if an insert replaced it.
    void RestoreOpeningContent();

    RvXOleContainerObject* m_Object;  // not owned
    HMODULE m_hLibrary;
    // Made with the dialog, bound at WM_INITDIALOG (ControlWrappers).
    TRCCheckBox FileOpt;
    TRCComboBox FileComboBox;
    TRCObject FileOpenBtn;
    TRCCheckBox FormulaOpt;
    TRCEdit FormulaEdit;
    TRCObject FormulaEditBtn;
    TRCCheckBox EmbeddedOpt;
    TRCObject EmbeddedAddBtn;
    TRCObject EmbeddedEditBtn;
    bool m_bControlsBound = false;

    // The content the dialog opened with, kept from the first insert until
    // the dialog ends: the flags here, the OLE object set aside (none when
    // the container held none).
    struct OpeningContent {
        bool contentProvided;
        bool adviseSinkSet;
    };
    std::optional<OpeningContent> m_OpeningContent;
    TOleContainer::SetAside m_OpeningObject;
};

// Runs the configuration dialog for `object` as the host's edit calls ask:
// owned by `owner` (none: no owner), its texts from the object's resource
// module. The runner the module installs for the object (InstallConfigDialog).
INT_PTR RunConfigDialog(RvXOleContainerObject& object, HWND owner);

}  // namespace rv
