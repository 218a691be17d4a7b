// The embedded-object buttons of the configuration dialog with the system's
// insert-object dialog (oledlg) answered as a user answers it: a new object
// of the picture server's class, an object from a file (also one whose name
// lies outside the ANSI code page), the insert dialog cancelled, and the
// configuration dialog cancelled after an insert.
#include <frame/module_object.h>
#include <picture_server_ids.h>

#include "config/config_dialog_fixture.h"
#include "support/scripted_ole_object.h"

namespace {

using namespace configtest;
using rvtest::Click;
using rvtest::DialogScript;
using rvtest::TypeInto;

// Controls of the system's insert-object dialog, found as a user finds them,
// by their captions: their IDs are the system's own (Wine's differ from the
// ones oledlg.h names).
int ControlId(HWND dialog, const wchar_t* cls, const wchar_t* text = nullptr) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[32] = {};
        GetClassNameW(child, name, 32);
        if (lstrcmpiW(name, cls) != 0) continue;
        if (text && rvtest::WindowText(child) != text) continue;
        return GetDlgCtrlID(child);
    }
    ADD_FAILURE() << "the insert dialog has no such control: " << testing::PrintToString(std::wstring(text ? text : cls));
    return 0;
}
int CreateNew(HWND dialog) { return ControlId(dialog, L"Button", L"Create New"); }
int CreateFromFile(HWND dialog) { return ControlId(dialog, L"Button", L"Create From File"); }
int TypeList(HWND dialog) { return ControlId(dialog, L"ListBox"); }
int FileField(HWND dialog) { return ControlId(dialog, L"Edit"); }

// Selects the entry of the insert dialog's class list with that text, as a
// click on it does.
void ChooseClass(HWND dialog, const wchar_t* name) {
    const int id = TypeList(dialog);
    HWND list = GetDlgItem(dialog, id);
    const LRESULT index = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name));
    ASSERT_NE(LB_ERR, index) << "the class is not offered";
    SendMessageW(list, LB_SETCURSEL, WPARAM(index), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

CLSID ClassOf(IOleObject* object) {
    CLSID clsid = CLSID_NULL;
    if (object) object->GetUserClassID(&clsid);
    return clsid;
}

// The object draws the sample picture with these quadrants.
testing::AssertionResult DrawsPicture(IOleObject* object, const servertest::Quadrants& quadrants) {
    const RECT bounds{0, 0, servertest::kPictureWidth, servertest::kPictureHeight};
    rvtest::DibCanvas canvas(bounds.right, bounds.bottom);
    const HRESULT hr = servertest::DrawInto(object, canvas, {0, 0, bounds.right, bounds.bottom});
    if (FAILED(hr)) return testing::AssertionFailure() << "Draw answered 0x" << std::hex << hr;
    return servertest::ShowsQuadrants(canvas, bounds, quadrants);
}

class InsertObject : public ConfigDialogTest {
protected:
    // The object starts as a file object showing the sample picture.
    void StartWithPicture(rv::TOLEContentType type) {
        Object().SetContentType(rv::ctFile);
        Object().SetStringContent(servertest::DataFile(L"quadrants.bmp"));
        Object().SetContentType(type);
        ASSERT_TRUE(Object().ContentProvided());
        ASSERT_TRUE(Object().AdviseSinkSet());
        before_ = OleObject();
        ASSERT_TRUE(before_);
    }
    // Script steps: the embedded option and its insert button, the insert
    // dialog answered by `answer`, then the configuration dialog ended with
    // `end`.
    void Insert(DialogScript& script, std::function<void(HWND)> answer, int end) {
        script.On(kConfigCaption, [](HWND d) { Click(d, IDC_OLECONF_EMBEDDED_OPT); })
            .On(kConfigCaption, [](HWND d) { Click(d, IDC_OLECONF_EMBEDDED_ADD); })
            .On(kInsertCaption, std::move(answer))
            .On(kConfigCaption, [this, end](HWND d) {
                editEnabledAfterInsert_ = IsWindowEnabled(GetDlgItem(d, IDC_OLECONF_EMBEDDED_EDIT)) != FALSE;
                Click(d, end);
            });
    }
    static std::function<void(HWND)> FromFile(const std::wstring& file) {
        return [file](HWND d) {
            // The click shows the file field; the typing follows in the next step.
            SendMessageW(GetDlgItem(d, CreateFromFile(d)), BM_CLICK, 0, 0);
            TypeInto(d, FileField(d), file);
            Click(d, IDOK);
        };
    }

    ComPtr<IOleObject> before_;
    bool editEnabledAfterInsert_ = false;
};

TEST_F(InsertObject, ANewObjectOfAChosenClassReplacesTheContentAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture(rv::ctFile));
    DialogScript script;
    Insert(script,
           [](HWND d) {
               Click(d, CreateNew(d));
               ChooseClass(d, picture_server::kUserTypeFull);
               Click(d, IDOK);
           },
           IDCANCEL);
    EXPECT_EQ(E_FAIL, Edit(script));
    // Cancel does not take the inserted object out, nor change the type.
    ComPtr<IOleObject> now = OleObject();
    ASSERT_TRUE(now);
    EXPECT_NE(before_.Get(), now.Get());
    EXPECT_TRUE(IsEqualCLSID(picture_server::kClsidPicture, ClassOf(now.Get())));
    EXPECT_TRUE(Object().ContentProvided());
    EXPECT_TRUE(Object().AdviseSinkSet());
    EXPECT_EQ(rv::ctFile, Object().ContentType());
    EXPECT_TRUE(editEnabledAfterInsert_);
}

TEST_F(InsertObject, AnObjectFromAFileBecomesTheContentOnOk) {
    Object().SetContentType(rv::ctFile);
    DialogScript script;
    Insert(script, FromFile(servertest::DataFile(L"quadrants_mirrored.bmp")), IDOK);
    EXPECT_EQ(S_OK, Edit(script));
    ComPtr<IOleObject> now = OleObject();
    ASSERT_TRUE(now);
    EXPECT_TRUE(Object().ContentProvided());
    EXPECT_TRUE(Object().AdviseSinkSet());
    EXPECT_EQ(rv::ctObject, Object().ContentType());
    EXPECT_TRUE(DrawsPicture(now.Get(), servertest::kMirroredQuadrants));
}

TEST_F(InsertObject, AFileNameOutsideTheAnsiCodePageIsKept) {
    // Greek and CJK letters that no single ANSI code page holds.
    const std::wstring file = folder_.File(L"\u03ba\u03cd\u03ba\u03bb\u03bf\u03c2 \u56f3.bmp");
    ASSERT_TRUE(CopyFileW(servertest::DataFile(L"quadrants.bmp").c_str(), file.c_str(), FALSE));
    Object().SetContentType(rv::ctObject);
    DialogScript script;
    Insert(script, FromFile(file), IDOK);
    EXPECT_EQ(S_OK, Edit(script));
    ComPtr<IOleObject> now = OleObject();
    ASSERT_TRUE(now);
    EXPECT_TRUE(Object().ContentProvided());
    EXPECT_TRUE(IsEqualCLSID(picture_server::kClsidPicture, ClassOf(now.Get()))) << "not made from the file";
    EXPECT_TRUE(DrawsPicture(now.Get(), servertest::kQuadrants));
    now.Reset();
    Object().SetContentProvided(false);
}

TEST_F(InsertObject, CancellingTheInsertDialogKeepsTheObjectItsFlagAndItsViewNotification) {
    for (rv::TOLEContentType type : {rv::ctObject, rv::ctFile}) {
        SCOPED_TRACE(int(type));
        ASSERT_NO_FATAL_FAILURE(StartWithPicture(type));
        DialogScript script;
        Insert(script, [](HWND d) { Click(d, IDCANCEL); }, IDOK);
        EXPECT_EQ(S_OK, Edit(script));
        EXPECT_EQ(before_.Get(), OleObject().Get());
        EXPECT_TRUE(Object().ContentProvided());
        EXPECT_TRUE(Object().AdviseSinkSet());
        EXPECT_EQ(rv::ctObject, Object().ContentType());
        EXPECT_TRUE(editEnabledAfterInsert_);
        before_.Reset();
    }
}

TEST_F(InsertObject, AFileThatMakesNoObjectKeepsTheOldOneAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture(rv::ctObject));
    const std::wstring notAnObject = folder_.File(L"notes.unknownextension");
    HANDLE h = CreateFileW(notAnObject.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
    std::wstring problem;
    DialogScript script;
    script.On(kConfigCaption, [](HWND d) { Click(d, IDC_OLECONF_EMBEDDED_ADD); })
        .On(kInsertCaption, FromFile(notAnObject))
        .On(kProblemCaption, [&](HWND d) {
            problem = rvtest::ControlText(d, 0xFFFF);  // the message box's text
            Click(d, IDOK);
        })
        .On(kConfigCaption, [](HWND d) { Click(d, IDOK); });
    EXPECT_EQ(S_OK, Edit(script));
    EXPECT_EQ(L"This object type does not support the interfaces needed for a Ravelin OLE object", problem);
    EXPECT_EQ(before_.Get(), OleObject().Get());
    EXPECT_TRUE(Object().ContentProvided());
    EXPECT_TRUE(Object().AdviseSinkSet());
    DeleteFileW(notAnObject.c_str());
}

TEST_F(InsertObject, TheHostsLastReleaseDuringTheDialogFreesTheObjectOnlyAfterIt) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture(rv::ctObject));
    before_.Reset();
    ASSERT_LT(0, InterlockedCompareExchange(&rv::g_nObjects, 0, 0));
    RvXOleContainerObject* object = object_;
    object->SetRVJob(0, nullptr);
    bool stillThere = false;
    DialogScript script;
    script.On(kConfigCaption, [&](HWND d) {
              object_ = nullptr;
              object->Release();  // the host's one reference
              // What the dialog does next runs on an object that must still be whole.
              Click(d, IDC_OLECONF_EMBEDDED_ADD);
          })
        .On(kInsertCaption, [](HWND d) { Click(d, IDCANCEL); })
        .On(kConfigCaption, [&](HWND d) {
            stillThere = IsWindowEnabled(GetDlgItem(d, IDC_OLECONF_EMBEDDED_EDIT)) != FALSE;
            Click(d, IDOK);
        });
    EXPECT_EQ(S_OK, object->Edit(owner_.Get(), POINT{0, 0}));
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(stillThere) << "the object lost its content under the dialog";
    // Once the dialog has ended, the host's release has freed the object:
    // no reference on it is left, the OLE object's hold on its sink included.
    EXPECT_EQ(0, InterlockedCompareExchange(&rv::g_nObjects, 0, 0));
}

TEST_F(InsertObject, EditObjectShowsTheObjectOnlyWhenTheContainerHoldsOne) {
    auto scripted = rvtest::ScriptedOleObject::Create(rvtest::ObjectScript{});
    rv::TOleContainer* container = Object().GetOleContainer();
    ASSERT_TRUE(container);
    ASSERT_EQ(S_OK, container->CreateObject([&](IStorage*, IOleClientSite*, IOleObject** object) {
        *object = scripted->OleObject().Detach();
        return S_OK;
    }));
    Object().SetContentType(rv::ctObject);
    Object().SetContentProvided(true);
    struct Case {
        const char* name;
        bool holdsObject;
        LONG verbs;
    };
    for (const Case& c : {Case{"object held", true, 1}, Case{"flag set, no object", false, 0}}) {
        SCOPED_TRACE(c.name);
        if (!c.holdsObject) container->DestroyObject();
        const LONG before = scripted->VerbCalls();
        DialogScript script;
        script.On(kConfigCaption, [](HWND d) { Click(d, IDC_OLECONF_EMBEDDED_EDIT); })
            .On(kConfigCaption, [](HWND d) { Click(d, IDCANCEL); });
        Edit(script);
        EXPECT_EQ(c.verbs, scripted->VerbCalls() - before);
        if (c.verbs) {
            EXPECT_EQ(OLEIVERB_SHOW, scripted->LastVerb());
        }
    }
    Object().SetContentProvided(false);
}

}  // namespace
