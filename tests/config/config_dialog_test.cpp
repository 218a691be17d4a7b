// The configuration dialog on Wine's real user32, driven from inside its own
// message loop as a user drives it: how Edit and its kin answer for each way
// of ending the dialog, the option buttons, the formula editor and help.
#include "config/ole_config_dialog.h"
#include "windowing/dialog.h"

#include "config/config_dialog_fixture.h"

namespace {

using namespace configtest;
using rvtest::DialogScript;
using rvtest::PostClick;
using rvtest::TypeInto;

// A formula in the host's global form (names in capitals), which the host's
// ConvertToGlobal keeps as it is.
constexpr wchar_t kFormula[] = L"ORDERS.PICTURE";

// ---- Ending the dialog ----------------------------------------------------------------

struct Ending {
    // Shown in failure traces, but also compared: TheControlWrappersGoHoweverTheDialogEnds picks
    // its expected result by the text "close box".
    const char* name;
    void (*act)(HWND dialog);
    HRESULT edit;  // what Edit answers
};

// The key is posted to the focused control, not sent, so that it passes through the dialog's
// message loop, where Enter and Escape are turned into button commands. A sent message would go
// straight to the control's window procedure.
void Press(HWND dialog, WPARAM key) {
    HWND focus = GetFocus();
    PostMessageW(focus ? focus : dialog, WM_KEYDOWN, key, 1);
}

// Two ways confirm and three dismiss; Edit gives the same E_FAIL for all three dismissals, though
// Execute tells the close box from Cancel.
const Ending kEndings[] = {
    {"OK", [](HWND d) { PostClick(d, IDOK); }, S_OK},           {"Enter", [](HWND d) { Press(d, VK_RETURN); }, S_OK},
    {"Cancel", [](HWND d) { PostClick(d, IDCANCEL); }, E_FAIL}, {"Escape", [](HWND d) { Press(d, VK_ESCAPE); }, E_FAIL},
    {"close box", [](HWND d) { rvtest::CloseBox(d); }, E_FAIL},
};

TEST_F(ConfigDialogTest, EditAnswersForEachWayOfEnding) {
    for (const Ending& ending : kEndings) {
        SCOPED_TRACE(ending.name);
        DialogScript script;
        // Starts as null, so the comparison below fails if the step did not run.
        HWND owner = nullptr;
        script.On(kConfigCaption, [&](HWND dialog) {
            owner = GetWindow(dialog, GW_OWNER);
            ending.act(dialog);
        });
        EXPECT_EQ(ending.edit, Edit(script));
        EXPECT_EQ(owner_.Get(), owner) << "the dialog is owned by the host's window";
        // A modal dialog disables its owner while it is open; left disabled, the host's window
        // would take no more input.
        EXPECT_TRUE(IsWindowEnabled(owner_.Get()));
    }
}

TEST_F(ConfigDialogTest, FirstCreationAndEditPartOpenTheDialogAsEditDoes) {
    struct Case {
        const char* name;
        HRESULT (*call)(RvXOleContainerObject& object, HWND owner);
        bool opens;
        // FirstCreation passes a cancelled dialog on as E_FAIL, while EditPart answers S_OK either
        // way.
        HRESULT afterOk, afterCancel;
    };
    const Case cases[] = {
        {"FirstCreation", [](RvXOleContainerObject& o, HWND w) { return o.FirstCreation(w); }, true, S_OK, E_FAIL},
        {"EditPart 10001", [](RvXOleContainerObject& o, HWND w) { return o.EditPart(w, {5, 5}, 10001); }, true, S_OK,
         S_OK},
        {"EditPart 10002", [](RvXOleContainerObject& o, HWND w) { return o.EditPart(w, {5, 5}, 10002); }, true, S_OK,
         S_OK},
        {"EditPart 10003", [](RvXOleContainerObject& o, HWND w) { return o.EditPart(w, {5, 5}, 10003); }, false, S_OK,
         S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both buttons are tried for each case, and an own script for each call keeps the step
        // counts apart.
        for (int button : {IDOK, IDCANCEL}) {
            DialogScript script;
            script.On(kConfigCaption, [&](HWND dialog) { PostClick(dialog, button); });
            EXPECT_EQ(button == IDOK ? c.afterOk : c.afterCancel, c.call(Object(), owner_.Get()));
            // For 10003 the step must stay unused, so the count is compared with 0; the fixture's
            // Edit would demand a finished script.
            EXPECT_EQ(c.opens ? 1u : 0u, script.StepsRun());
        }
    }
}

TEST_F(ConfigDialogTest, WithoutAWindowTheDialogHasNoOwnerAndLeavesTheLoopRunning) {
    DialogScript script;
    // Starts as a real window, so that finding null afterwards proves the step ran and saw a
    // dialog without an owner.
    HWND owner = owner_.Get();
    script.On(kConfigCaption, [&](HWND dialog) {
        owner = GetWindow(dialog, GW_OWNER);
        PostClick(dialog, IDOK);
    });
    EXPECT_EQ(S_OK, Object().Edit(nullptr, {0, 0}));
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(nullptr, owner);
    EXPECT_FALSE(fwtest::TakeQuitMessage()) << "the host's message loop would end";
}

TEST_F(ConfigDialogTest, WithoutTheTemplateEditFailsQuietly) {
    // Takes away the module that SetUp gave the object, and with it the source of the dialog's
    // template.
    Object().SetOption(rv::RvOption::ResourceModule, 0);
    DialogScript script;
    // Not expected to run. Should a message box appear after all, the step closes it, so the test
    // fails on the count instead of waiting for a user.
    script.On(kProblemCaption, [](HWND dialog) { PostClick(dialog, IDOK); });
    EXPECT_EQ(E_FAIL, Object().Edit(owner_.Get(), {0, 0}));
    EXPECT_EQ(1, Object().PropertiesDialog(owner_.Get()));
    EXPECT_EQ(0u, script.StepsRun()) << "a message was shown";
}

// A dialog of the tests' own making, run with Execute so that the test sees it
// after it has ended.
class ExposedDialog : public rv::TOLEConfigDialog {
protected:
    using TOLEConfigDialog::TOLEConfigDialog;
};

TEST_F(ConfigDialogTest, TheControlWrappersGoHoweverTheDialogEnds) {
    // Declared outside the loop, so it outlives each dialog that is given its address.
    rv::FwInterfaceObject owner;
    owner.hWindow = owner_.Get();
    owner.hLibrary = resources_.Get();
    for (const Ending& ending : kEndings) {
        SCOPED_TRACE(ending.name);
        auto dialog = rv::FwNew<ExposedDialog>(&owner, &Object(), resources_.Get());
        // The wrappers are unbound before Execute, bound while the dialog is open and unbound
        // again afterwards; the checks follow these three stages.
        EXPECT_FALSE(dialog->ControlWrappersBound());
        bool heldWhileOpen = false;
        DialogScript script;
        script.On(kConfigCaption, [&](HWND d) {
            heldWhileOpen = dialog->ControlWrappersBound();
            ending.act(d);
        });
        const INT_PTR result = dialog->Execute();
        EXPECT_TRUE(script.Finished());
        // OK and Enter give 1, Cancel and Escape 2, the close box -1.
        EXPECT_EQ(ending.edit == S_OK ? 1 : (std::string(ending.name) == "close box" ? -1 : 2), result);
        EXPECT_TRUE(heldWhileOpen);
        EXPECT_FALSE(dialog->ControlWrappersBound());
    }
}

// ---- Option buttons --------------------------------------------------------------------

struct Controls {
    // The expected tables and ControlsOf fill this struct by position, so a field moved or added
    // here must be moved or added there too.
    bool fileChecked, embeddedChecked, formulaChecked;
    bool combo, browse, add, editObject, formula, editor;  // enabled
};

Controls ControlsOf(HWND d) {
    // Both helpers read the live dialog, so this must be called from a script step, before the
    // window is gone.
    auto checked = [&](int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; };
    auto enabled = [&](int id) { return IsWindowEnabled(GetDlgItem(d, id)) != FALSE; };
    return {checked(IDC_OLECONF_FILE_OPT),      checked(IDC_OLECONF_EMBEDDED_OPT),  checked(IDC_OLECONF_FORMULA_OPT),
            enabled(IDC_OLECONF_FILE_COMBO),    enabled(IDC_OLECONF_FILE_OPEN),     enabled(IDC_OLECONF_EMBEDDED_ADD),
            enabled(IDC_OLECONF_EMBEDDED_EDIT), enabled(IDC_OLECONF_FORMULA_EDIT), enabled(IDC_OLECONF_FORMULA_EDITOR)};
}

// Compared field by field, so that a failure names the control that differs.
void ExpectControls(const Controls& expected, const Controls& seen) {
    EXPECT_EQ(expected.fileChecked, seen.fileChecked);
    EXPECT_EQ(expected.embeddedChecked, seen.embeddedChecked);
    EXPECT_EQ(expected.formulaChecked, seen.formulaChecked);
    EXPECT_EQ(expected.combo, seen.combo);
    EXPECT_EQ(expected.browse, seen.browse);
    EXPECT_EQ(expected.add, seen.add);
    EXPECT_EQ(expected.editObject, seen.editObject);
    EXPECT_EQ(expected.formula, seen.formula);
    EXPECT_EQ(expected.editor, seen.editor);
}

TEST_F(ConfigDialogTest, TheDialogOpensOnTheObjectsContentType) {
    struct Case {
        const char* name;
        rv::TOLEContentType type;
        bool content;
        Controls expected;
        int focused;
    };
    // The first three flags are the checked buttons, the other six the enabled controls. With
    // embedded content, "add" and "editObject" are both on; without it, "add" alone. The focus
    // starts on the checked option button, not on the field beside it.
    const Case cases[] = {
        {"embedded, no content", rv::ctObject, false, {false, true, false, false, false, true, false, false, false},
         IDC_OLECONF_EMBEDDED_OPT},
        {"embedded with content", rv::ctObject, true, {false, true, false, false, false, true, true, false, false},
         IDC_OLECONF_EMBEDDED_OPT},
        {"file", rv::ctFile, false, {true, false, false, true, true, false, false, false, false}, IDC_OLECONF_FILE_OPT},
        {"formula", rv::ctFormula, false, {false, false, true, false, false, false, false, true, true},
         IDC_OLECONF_FORMULA_OPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object().SetContentType(c.type);
        Object().SetContentProvided(c.content);
        Controls seen{};
        int focused = 0;
        DialogScript script;
        script.On(kConfigCaption, [&](HWND dialog) {
            // Gathered inside the step and compared after Edit has returned, because the controls
            // do not outlive the dialog.
            seen = ControlsOf(dialog);
            focused = GetDlgCtrlID(GetFocus());
            PostClick(dialog, IDCANCEL);
        });
        Edit(script);
        ExpectControls(c.expected, seen);
        EXPECT_EQ(c.focused, focused);
    }
    Object().SetContentProvided(false);
}

TEST_F(ConfigDialogTest, ClickingAnOptionButtonSwitchesTheGroups) {
    Object().SetContentType(rv::ctFile);
    // Content is reported although the type is a file. This separates the two conditions of the
    // edit button, which needs an embedded type as well as content.
    Object().SetContentProvided(true);  // a file object with content
    Controls afterEmbedded{}, afterFormula{}, afterFile{};
    int focusAfterFile = 0, focusAfterFormula = 0;
    DialogScript script;
    // A click is posted and takes effect after its step has returned, so each step looks at the
    // result of the click before it and then posts the next.
    script.On(kConfigCaption, [&](HWND dialog) { PostClick(dialog, IDC_OLECONF_EMBEDDED_OPT); })
        .On(kConfigCaption,
            [&](HWND dialog) {
                afterEmbedded = ControlsOf(dialog);
                PostClick(dialog, IDC_OLECONF_FORMULA_OPT);
            })
        .On(kConfigCaption,
            [&](HWND dialog) {
                afterFormula = ControlsOf(dialog);
                focusAfterFormula = GetDlgCtrlID(GetFocus());
                PostClick(dialog, IDC_OLECONF_FILE_OPT);
            })
        .On(kConfigCaption, [&](HWND dialog) {
            afterFile = ControlsOf(dialog);
            // The focused window is the combo box's inner edit field, whose own id is not the
            // combo box's; its parent has the id to compare.
            focusAfterFile = GetDlgCtrlID(GetParent(GetFocus()));  // the combo box's edit field has it
            PostClick(dialog, IDCANCEL);
        });
    Edit(script);
    // The object's stored type is ctFile: the edit button stays off.
    ExpectControls({false, true, false, false, false, true, false, false, false}, afterEmbedded);
    ExpectControls({false, false, true, false, false, false, false, true, true}, afterFormula);
    ExpectControls({true, false, false, true, true, false, false, false, false}, afterFile);
    // Clicking an option moves the focus on to its field, unlike opening the dialog, which leaves
    // it on the option button.
    EXPECT_EQ(IDC_OLECONF_FORMULA_EDIT, focusAfterFormula);
    EXPECT_EQ(IDC_OLECONF_FILE_COMBO, focusAfterFile);
    EXPECT_EQ(rv::ctFile, Object().ContentType()) << "only OK changes the type";
    // The flag was set by hand without any content behind it, so it is cleared before the object
    // is released.
    Object().SetContentProvided(false);
}

TEST_F(ConfigDialogTest, OkStoresTheChosenTypeAndContent) {
    struct Case {
        const char* name;
        int option;
        int field;
        const wchar_t* typed;
        rv::TOLEContentType type;
    };
    // The file need not exist: OK stores the typed name as it stands. The embedded choice has no
    // text field, so its field is 0 and nothing is typed.
    const Case cases[] = {
        {"file", IDC_OLECONF_FILE_OPT, IDC_OLECONF_FILE_COMBO, L"C:\\no such\\picture.bmp", rv::ctFile},
        {"formula", IDC_OLECONF_FORMULA_OPT, IDC_OLECONF_FORMULA_EDIT, kFormula, rv::ctFormula},
        {"embedded", IDC_OLECONF_EMBEDDED_OPT, 0, nullptr, rv::ctObject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a type other than the expected one, so that the check after OK proves a
        // change: the file case starts as a formula, the other two as a file.
        Object().SetContentType(c.type == rv::ctFile ? rv::ctFormula : rv::ctFile);
        DialogScript script;
        // The option is clicked in a step of its own, so that its field is already enabled when
        // the text is typed.
        script.On(kConfigCaption, [&](HWND dialog) { PostClick(dialog, c.option); })
            .On(kConfigCaption, [&](HWND dialog) {
                if (c.typed) TypeInto(dialog, c.field, c.typed);
                PostClick(dialog, IDOK);
            });
        EXPECT_EQ(S_OK, Edit(script));
        EXPECT_EQ(c.type, Object().ContentType());
        if (c.typed) {
            EXPECT_EQ(c.typed, Object().GetStringContent());
        }
    }
}

TEST_F(ConfigDialogTest, OnlyClicksActOnTheButtons) {
    // A template whose buttons notify focus changes too (BS_NOTIFY): giving
    // the insert button the focus opens nothing.
    Object().SetContentType(rv::ctObject);
    DialogScript script;
    script
        .On(kConfigCaption,
            [&](HWND dialog) {
                // With BS_NOTIFY, gaining and losing the focus also reach the dialog as WM_COMMAND
                // with the button's id. A handler that looked at the id alone would take these for
                // clicks.
                for (int id : {IDC_OLECONF_EMBEDDED_ADD, IDC_OLECONF_HELP, IDCANCEL, IDOK}) {
                    HWND button = GetDlgItem(dialog, id);
                    SetWindowLongPtrW(button, GWL_STYLE, GetWindowLongPtrW(button, GWL_STYLE) | BS_NOTIFY);
                    SetFocus(button);
                }
                // Takes the focus off the OK button, so that its loss of focus is notified too.
                SetFocus(GetDlgItem(dialog, IDC_OLECONF_EMBEDDED_OPT));
            })
        .On(kConfigCaption, [&](HWND dialog) { PostClick(dialog, IDCANCEL); });
    // An OK taken for clicked would give S_OK here, and a help button taken for clicked would
    // raise the count below.
    EXPECT_EQ(E_FAIL, Edit(script));
    EXPECT_EQ(0, engine_->Calls(rvhost::HostCall::InvokeHelp));
}

// ---- Formula editor and help --------------------------------------------------------------

TEST_F(ConfigDialogTest, TheFormulaEditorEditsTheFieldInPlace) {
    struct Case {
        const char* name;
        rvhost::FormulaEditorMode mode;
        const wchar_t* answer;
        INT32 placement;
        const wchar_t* field;  // the field's text afterwards
        rv::RVBOOL32 placementFlag;
    };
    // A cancelled editor leaves the old formula in the field. The placement of 3 must reach the
    // editor as a plain true flag, not as 3.
    const Case cases[] = {
        {"cancelled", rvhost::FormulaEditorMode::Cancel, L"", 0, kFormula, 0},
        {"edited", rvhost::FormulaEditorMode::Answer, L"\"C:\\pictures\\a.bmp\"", 0, L"\"C:\\pictures\\a.bmp\"", 0},
        {"edited with placement", rvhost::FormulaEditorMode::Answer, L"OTHER.FIELD", 3, L"OTHER.FIELD",
         rv::kRvTrue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object().SetOption(rv::RvOption::Placement, c.placement);
        engine_->SetFormulaEditor(c.mode, c.answer);
        Object().SetContentType(rv::ctFormula);
        Object().SetStringContent(kFormula);
        std::wstring field;
        HWND dialogWindow = nullptr;
        DialogScript script;
        // The editor is called between the two steps, so the second one reads the field after the
        // answer has been written back.
        script.On(kConfigCaption, [&](HWND dialog) {
                  dialogWindow = dialog;
                  PostClick(dialog, IDC_OLECONF_FORMULA_EDITOR);
              })
            .On(kConfigCaption, [&](HWND dialog) {
                field = rvtest::ControlText(dialog, IDC_OLECONF_FORMULA_EDIT);
                PostClick(dialog, IDCANCEL);
            });
        Edit(script);
        EXPECT_EQ(c.field, field);

        const auto& call = engine_->LastFormulaEditorCall();
        EXPECT_EQ(kJob, call.job);
        // The editor must belong to the configuration dialog, not to the host's window that owns
        // the dialog.
        EXPECT_EQ(dialogWindow, call.parent);
        EXPECT_EQ(kFormula, call.text);
        // Counts the terminator: 32785 characters of text and one more.
        EXPECT_EQ(32786, call.maxChars);
        EXPECT_EQ(0x10000000u, call.style);
        EXPECT_EQ(L"File name formula", call.title) << "string 2204 of the host's resources";
        EXPECT_EQ(c.placementFlag, call.placement);
        // Stops the test if no record was passed, since the checks below read its fields.
        ASSERT_TRUE(call.hasParams);
        // 20 bytes with 4-byte pointers, 24 with 8-byte ones.
        EXPECT_EQ(sizeof(void*) == 4 ? 20 : 24, call.params._nSize) << "the record's size in this process";
        EXPECT_EQ(0, call.params._bEnableAskString);
        EXPECT_EQ(0, call.params._bIncludeChartFields);
        EXPECT_TRUE(call.hasAllowedSourceTables) << "an empty text, not a null pointer";
        EXPECT_EQ(L"", call.allowedSourceTables);
        EXPECT_EQ(0x80000000u, call.params._nFlags);
    }
}

// An editor that fills the whole buffer and writes no terminator: the field
// takes what fits with the terminator, 32785 characters, and nothing beyond.
TEST_F(ConfigDialogTest, AFormulaEditorAnswerWithoutTerminatorIsCutToTheBuffer) {
    engine_->SetFormulaEditor(rvhost::FormulaEditorMode::FillWithoutTerminator, L"ABC");
    Object().SetContentType(rv::ctFormula);
    std::wstring field;
    // The first step presses the editor button and the second reads what the field took over.
    DialogScript script;
    script.On(kConfigCaption, [&](HWND dialog) { PostClick(dialog, IDC_OLECONF_FORMULA_EDITOR); })
        .On(kConfigCaption, [&](HWND dialog) {
            field = rvtest::ControlText(dialog, IDC_OLECONF_FORMULA_EDIT);
            PostClick(dialog, IDCANCEL);
        });
    Edit(script);
    std::wstring expected;
    while (expected.size() < 32785) expected += L"ABC";
    // The loop adds three characters at a time and overshoots: 10928 rounds give 32784, one too
    // few, so another makes 32787. Cutting back to 32785 leaves a single "A" after the last whole
    // "ABC".
    expected.resize(32785);
    EXPECT_EQ(32785u, field.size());
    // Compared as a truth value, so a failure does not print two texts of 32785 characters.
    EXPECT_TRUE(expected == field) << "the field holds other characters";
}

TEST_F(ConfigDialogTest, WithoutTheHostsApiTheFormulaButtonDoesNothing) {
    // Withdraws the one interface after SetUp had offered them all; the button must cope with its
    // absence while the dialog is open.
    engine_->Offer(rvhost::HostInterface::Rv20, false);
    Object().SetContentType(rv::ctFormula);
    std::wstring field;
    DialogScript script;
    script.On(kConfigCaption, [&](HWND dialog) {
              // A known text in the field shows that the button neither replaced nor emptied it.
              TypeInto(dialog, IDC_OLECONF_FORMULA_EDIT, kFormula);
              PostClick(dialog, IDC_OLECONF_FORMULA_EDITOR);
          })
        .On(kConfigCaption, [&](HWND dialog) {
            field = rvtest::ControlText(dialog, IDC_OLECONF_FORMULA_EDIT);
            PostClick(dialog, IDCANCEL);
        });
    Edit(script);
    EXPECT_EQ(kFormula, field);
    // SetUp creates a new engine for each test, so the count can be compared with 0 directly.
    EXPECT_EQ(0, engine_->Calls(rvhost::HostCall::DlgEditLine));
}

TEST_F(ConfigDialogTest, HelpAsksTheHostsSinkForContext673) {
    for (bool offered : {true, false}) {
        SCOPED_TRACE(offered ? "sink offered" : "no sink");
        engine_->Offer(rvhost::HostInterface::NtfySink, offered);
        // Both rounds share one engine, so the count is taken as a difference: it goes from 0 to 1
        // with the sink and stays at 1 without it.
        const int before = engine_->Calls(rvhost::HostCall::InvokeHelp);
        DialogScript script;
        // Help does not end the dialog, so the second step still finds it open and has to cancel
        // it.
        script.On(kConfigCaption, [&](HWND dialog) { PostClick(dialog, IDC_OLECONF_HELP); })
            .On(kConfigCaption, [&](HWND dialog) { PostClick(dialog, IDCANCEL); });
        Edit(script);
        EXPECT_EQ(before + (offered ? 1 : 0), engine_->Calls(rvhost::HostCall::InvokeHelp));
        // Without a sink no call was made, and the context still recorded would be that of the
        // first round.
        if (offered) {
            EXPECT_EQ(673, engine_->LastHelpContext());
        }
    }
}

}  // namespace
