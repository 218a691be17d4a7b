// The embedded-object buttons of the configuration dialog with the system's
// insert-object dialog (oledlg) answered as a user answers it: a new object
// of the picture server's class, an object from a file (also one whose name
// lies outside the ANSI code page), the insert dialog cancelled, the
// configuration dialog ended after an insert, and inserts refused before
// they replace anything (killed classes, links that cannot be made).
#include "container/insert_object_dialog.h"
#include "container/refused_classes.h"
#include "common/module_object.h"
#include "picture_server/picture_server_ids.h"

#include <oledlg.h>

#include "config/config_dialog_fixture.h"
#include "support/known_gaps.h"
#include "support/registered_test_class.h"
#include "support/scripted_ole_object.h"
#include "support/stored_streams.h"

#include <optional>

namespace {

using namespace configtest;
using rvtest::DialogScript;
using rvtest::PostClick;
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
        script.On(kConfigCaption, [](HWND d) { PostClick(d, IDC_OLECONF_EMBEDDED_OPT); })
            .On(kConfigCaption, [](HWND d) { PostClick(d, IDC_OLECONF_EMBEDDED_ADD); })
            .On(kInsertCaption, std::move(answer))
            .On(kConfigCaption, [this, end](HWND d) {
                editEnabledAfterInsert_ = IsWindowEnabled(GetDlgItem(d, IDC_OLECONF_EMBEDDED_EDIT)) != FALSE;
                PostClick(d, end);
            });
    }
    static std::function<void(HWND)> FromFile(const std::wstring& file) {
        return [file](HWND d) {
            // The click shows the file field; the typing follows in the next step.
            SendMessageW(GetDlgItem(d, CreateFromFile(d)), BM_CLICK, 0, 0);
            TypeInto(d, FileField(d), file);
            PostClick(d, IDOK);
        };
    }

    // The object starts as an embedded object holding `scripted`, with its
    // content flag and view notification set; null if it cannot be made.
    rv::TOleContainer* StartWithScripted(rvtest::ScriptedOleObject* scripted) {
        rv::TOleContainer* container = Object().GetOleContainer();
        if (!container || container->CreateObject([scripted](IStorage*, IOleClientSite*, IOleObject** object) {
                return scripted->OleObject().CopyTo(object);
            }) != S_OK)
            return nullptr;
        Object().SetContentType(rv::ctObject);
        Object().SetContentProvided(true);
        return container;
    }

    ComPtr<IOleObject> before_;
    bool editEnabledAfterInsert_ = false;
};

// The object's stored form, as the host's save writes it.
std::string Saved(RvXOleContainerObject& object) {
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return {};
    if (object.GetParameters(stream.Get()) != S_OK) return "(GetParameters failed)";
    return rvtest::BytesOf(stream.Get());
}

std::function<void(HWND)> NewPictureObject() {
    return [](HWND d) {
        PostClick(d, CreateNew(d));
        ChooseClass(d, picture_server::kUserTypeFull);
        PostClick(d, IDOK);
    };
}

// The system's wide-character dialog, which the module shows first (the ANSI
// one only where the wide one returns at once), reports the class a user
// chose in it, as the module reads its answer.
TEST_F(InsertObject, TheWideDialogReportsTheClassChosen) {
    const rv::UniqueModule library(LoadLibraryW(L"oledlg.dll"));
    ASSERT_TRUE(library);
    using InsertObjectWFn = UINT(WINAPI*)(LPOLEUIINSERTOBJECTW);
    const auto show = reinterpret_cast<InsertObjectWFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(library.Get(), "OleUIInsertObjectW")));
    ASSERT_TRUE(show);
    wchar_t file[MAX_PATH] = {};
    OLEUIINSERTOBJECTW dialog{};
    dialog.cbStruct = sizeof dialog;
    dialog.dwFlags = IOF_SELECTCREATENEW | IOF_DISABLEDISPLAYASICON;
    dialog.hWndOwner = owner_.Get();
    dialog.lpszFile = file;
    dialog.cchFile = MAX_PATH;
    dialog.iid = IID_IOleObject;
    DialogScript script;
    script.On(kInsertCaption, NewPictureObject());
    const UINT result = show(&dialog);
    rvtest::TodoWine(rvtest::kWideInsertDialogStub, [&] {
        EXPECT_EQ(UINT(OLEUI_OK), result);
        EXPECT_TRUE(script.Finished()) << "no dialog was shown";
        EXPECT_TRUE(IsEqualCLSID(picture_server::kClsidPicture, dialog.clsid));
        EXPECT_EQ(0u, dialog.dwFlags & IOF_SELECTCREATEFROMFILE);
    });
}

// Cancel and the close box give back what was there, to the byte; a file
// object would otherwise store the inserted object and load its file instead.
TEST_F(InsertObject, EndingWithoutOkGivesBackTheObjectThatWasThere) {
    struct Case {
        const char* name;
        rv::TOLEContentType type;
        int end;  // the button that ends the configuration dialog, 0 for the close box
    };
    const Case cases[] = {
        {"file object, Cancel", rv::ctFile, IDCANCEL},
        {"embedded object, Cancel", rv::ctObject, IDCANCEL},
        {"embedded object, close box", rv::ctObject, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartWithPicture(c.type));
        rv::TOleContainer* container = Object().OleContainerIfAny();
        const std::uint32_t id = container->ObjectId();
        const std::string before = Saved(Object());
        ASSERT_EQ(before, Saved(Object())) << "a save without changes writes the same bytes";
        const ComPtr<ILockBytes> bytes = container->SavedBytes();

        std::uint32_t idWhileOpen = 0;
        CLSID classWhileOpen = CLSID_NULL;
        DialogScript script;
        script.On(kConfigCaption, [](HWND d) { PostClick(d, IDC_OLECONF_EMBEDDED_OPT); })
            .On(kConfigCaption, [](HWND d) { PostClick(d, IDC_OLECONF_EMBEDDED_ADD); })
            .On(kInsertCaption, NewPictureObject())
            .On(kConfigCaption, [&](HWND d) {
                // The inserted object is the content at once.
                idWhileOpen = container->ObjectId();
                classWhileOpen = ClassOf(OleObject().Get());
                editEnabledAfterInsert_ = IsWindowEnabled(GetDlgItem(d, IDC_OLECONF_EMBEDDED_EDIT)) != FALSE;
                if (c.end)
                    PostClick(d, c.end);
                else
                    rvtest::CloseBox(d);
            });
        EXPECT_EQ(E_FAIL, Edit(script));
        EXPECT_NE(id, idWhileOpen);
        EXPECT_TRUE(IsEqualCLSID(picture_server::kClsidPicture, classWhileOpen));
        EXPECT_TRUE(editEnabledAfterInsert_);

        EXPECT_EQ(before_.Get(), OleObject().Get());
        EXPECT_EQ(id, container->ObjectId());
        EXPECT_EQ(bytes.Get(), container->SavedBytes().Get());
        EXPECT_EQ(DWORD(DVASPECT_CONTENT), container->DrawAspect());
        EXPECT_TRUE(Object().ContentProvided());
        EXPECT_TRUE(Object().AdviseSinkSet());
        EXPECT_EQ(c.type, Object().ContentType());
        EXPECT_TRUE(DrawsPicture(OleObject().Get(), servertest::kQuadrants));
        EXPECT_TRUE(Saved(Object()) == before) << "the stored object is not the one that was there";
        before_.Reset();
    }
}

// A new object placed in the report: an insert, then Cancel, leaves it as
// new, without an OLE object or content; OK keeps the inserted one.
TEST_F(InsertObject, FirstCreationKeepsAnInsertOnlyOnOk) {
    for (int end : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(end == IDOK ? "OK" : "Cancel");
        DialogScript script;
        script.On(kConfigCaption, [](HWND d) { PostClick(d, IDC_OLECONF_EMBEDDED_ADD); })
            .On(kInsertCaption, NewPictureObject())
            .On(kConfigCaption, [end](HWND d) { PostClick(d, end); });
        EXPECT_EQ(end == IDOK ? S_OK : E_FAIL, Object().FirstCreation(owner_.Get()));
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(end == IDOK, Object().ContentProvided());
        EXPECT_EQ(end == IDOK, Object().AdviseSinkSet());
        EXPECT_EQ(end == IDOK, OleObject() != nullptr);
        EXPECT_EQ(end == IDOK ? L"1" : L"0", Object().ParamList()[rv::RvParam::ContentProvided]);
    }
    Object().SetContentProvided(false);
}

// The object set aside by an insert stays alive and untouched while the
// dialog runs; OK lets it go for good, Cancel and the close box put it back
// with its view notification. A second insert replaces the first one only.
TEST_F(InsertObject, TheObjectSetAsideIsClosedOnlyWhenOkLetsItGo) {
    struct Case {
        const char* name;
        int inserts;
        int end;  // 0 for the close box
        bool keptBack;
    };
    const Case cases[] = {
        {"OK", 1, IDOK, false},
        {"Cancel", 1, IDCANCEL, true},
        {"close box", 1, 0, true},
        {"two inserts, Cancel", 2, IDCANCEL, true},
        {"two inserts, OK", 2, IDOK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scripted = rvtest::ScriptedOleObject::Create(rvtest::ObjectScript{});
        rv::TOleContainer* container = StartWithScripted(scripted.Get());
        ASSERT_TRUE(container);
        IAdviseSink* const sink = static_cast<IAdviseSink*>(&Object());
        ASSERT_EQ(sink, scripted->ViewSink());
        const std::uint32_t id = container->ObjectId();
        auto hostSink = rvhost::ObjectSink::Create();
        Object().SetNtfySink(hostSink.Get());

        LONG closedWhileOpen = -1;
        IAdviseSink* sinkWhileOpen = sink;
        DialogScript script;
        for (int i = 0; i < c.inserts; ++i)
            script.On(kConfigCaption, [](HWND d) { PostClick(d, IDC_OLECONF_EMBEDDED_ADD); })
                .On(kInsertCaption, NewPictureObject());
        script.On(kConfigCaption, [&](HWND d) {
            closedWhileOpen = scripted->CloseCalls();
            sinkWhileOpen = scripted->ViewSink();
            // A change of the object set aside is not the report's.
            scripted->NotifyViewChange();
            if (c.end)
                PostClick(d, c.end);
            else
                rvtest::CloseBox(d);
        });
        EXPECT_EQ(c.end == IDOK ? S_OK : E_FAIL, Edit(script));
        EXPECT_EQ(0, closedWhileOpen);
        EXPECT_EQ(nullptr, sinkWhileOpen) << "the object set aside still holds the report object";
        EXPECT_EQ(0, hostSink->UpdateViews());
        Object().SetNtfySink(nullptr);
        EXPECT_TRUE(Object().ContentProvided());
        EXPECT_TRUE(Object().AdviseSinkSet());
        if (c.keptBack) {
            EXPECT_EQ(scripted->OleObject().Get(), OleObject().Get());
            EXPECT_EQ(id, container->ObjectId());
            EXPECT_EQ(0, scripted->CloseCalls());
            EXPECT_EQ(sink, scripted->ViewSink());
        } else {
            EXPECT_TRUE(IsEqualCLSID(picture_server::kClsidPicture, ClassOf(OleObject().Get())));
            EXPECT_EQ(1, scripted->CloseCalls());
            EXPECT_EQ(nullptr, scripted->ViewSink());
            EXPECT_EQ(1, scripted->References()) << "only the test holds the object let go";
        }
        container->DestroyObject();
    }
    Object().SetContentProvided(false);
}

// The flag false and the view notification still set (SetContentProvided
// false leaves it): the insert takes the report object's sink off the view
// before the object goes aside, and a cancelled insert gives it back.
TEST_F(InsertObject, AnInsertWithTheFlagOffAndTheViewNotificationOn) {
    for (bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "inserted, OK" : "insert dialog cancelled");
        auto scripted = rvtest::ScriptedOleObject::Create(rvtest::ObjectScript{});
        rv::TOleContainer* container = StartWithScripted(scripted.Get());
        ASSERT_TRUE(container);
        Object().SetContentProvided(false);
        ASSERT_TRUE(Object().AdviseSinkSet());
        IAdviseSink* const sink = static_cast<IAdviseSink*>(&Object());

        IAdviseSink* sinkWhileOpen = sink;
        DialogScript script;
        script.On(kConfigCaption, [](HWND d) { PostClick(d, IDC_OLECONF_EMBEDDED_ADD); })
            .On(
                kInsertCaption, insert ? NewPictureObject() : [](HWND d) { PostClick(d, IDCANCEL); })
            .On(kConfigCaption, [&](HWND d) {
                sinkWhileOpen = insert ? scripted->ViewSink() : nullptr;
                PostClick(d, IDOK);
            });
        EXPECT_EQ(S_OK, Edit(script));
        EXPECT_EQ(nullptr, sinkWhileOpen);
        EXPECT_TRUE(Object().AdviseSinkSet());
        EXPECT_EQ(insert, Object().ContentProvided());
        if (insert) {
            EXPECT_EQ(nullptr, scripted->ViewSink());
            EXPECT_EQ(1, scripted->References());
        } else {
            EXPECT_EQ(scripted->OleObject().Get(), OleObject().Get());
            EXPECT_EQ(sink, scripted->ViewSink());
        }
        container->DestroyObject();
    }
    Object().SetContentProvided(false);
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
        Insert(
            script, [](HWND d) { PostClick(d, IDCANCEL); }, IDOK);
        EXPECT_EQ(S_OK, Edit(script));
        EXPECT_EQ(before_.Get(), OleObject().Get());
        EXPECT_TRUE(Object().ContentProvided());
        EXPECT_TRUE(Object().AdviseSinkSet());
        EXPECT_EQ(rv::ctObject, Object().ContentType());
        EXPECT_TRUE(editEnabledAfterInsert_);
        before_.Reset();
    }
}

// A class object registered for a class while it lives: counts the objects
// asked of it and makes each with `make` (none without one).
class TestClassObject final : public rv::ComObject<TestClassObject, rv::OwnedByScope<>, IClassFactory> {
public:
    using Maker = std::function<HRESULT(REFIID iid, void** out)>;
    TestClassObject(REFCLSID clsid, Maker make) : make_(std::move(make)) {
        registered_ = SUCCEEDED(
            CoRegisterClassObject(clsid, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_));
    }
    TestClassObject(const TestClassObject&) = delete;
    TestClassObject& operator=(const TestClassObject&) = delete;
    ~TestClassObject() {
        if (registered_) CoRevokeClassObject(cookie_);
    }
    bool Registered() const { return registered_; }
    int Asked() const { return asked_; }

    STDMETHODIMP CreateInstance(IUnknown*, REFIID iid, void** out) override {
        ++asked_;
        if (!out) return E_POINTER;
        *out = nullptr;
        return make_ ? make_(iid, out) : E_FAIL;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    Maker make_;
    bool registered_ = false;
    DWORD cookie_ = 0;
    int asked_ = 0;
};

// A class the insert dialog offers ("Insertable") whose objects have no view,
// registered while it lives; the objects it made are kept for the test.
class ViewlessClass {
public:
    static constexpr wchar_t kName[] = L"Viewless Test Object";
    ViewlessClass()
        : classObject_(kClsid, [this](REFIID iid, void** out) {
              rvtest::ObjectScript script = rvtest::WithoutViewObject();
              script.persistable = true;
              made_.push_back(rvtest::ScriptedOleObject::Create(script));
              return made_.back()->OleObject()->QueryInterface(iid, out);
          }) {
        wchar_t guid[40] = {};
        StringFromGUID2(kClsid, guid, 40);
        key_ = std::wstring(L"CLSID\\") + guid;
        rv::UniqueHkey classKey, insertable;
        ok_ = classObject_.Registered() &&
              RegCreateKeyExW(HKEY_CLASSES_ROOT, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, classKey.Put(),
                              nullptr) == ERROR_SUCCESS &&
              RegSetValueExW(classKey.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kName),
                             sizeof kName) == ERROR_SUCCESS &&
              RegCreateKeyExW(classKey.Get(), L"Insertable", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              insertable.Put(), nullptr) == ERROR_SUCCESS;
    }
    ViewlessClass(const ViewlessClass&) = delete;
    ViewlessClass& operator=(const ViewlessClass&) = delete;
    ~ViewlessClass() { RegDeleteTreeW(HKEY_CLASSES_ROOT, key_.c_str()); }
    bool Ok() const { return ok_; }
    const std::vector<ComPtr<rvtest::ScriptedOleObject>>& Made() const { return made_; }

private:
    static constexpr CLSID kClsid = {0x5f1b7d2a, 0x93c4, 0x4e0b, {0x8a, 0x61, 0x2d, 0x7e, 0x40, 0x19, 0xc3, 0x55}};
    std::vector<ComPtr<rvtest::ScriptedOleObject>> made_;
    TestClassObject classObject_;
    std::wstring key_;
    bool ok_ = false;
};

// The local machine's hive redirected to a scratch key in which the picture
// server's class carries the kill flag, while it lives.
class PictureClassKilled {
public:
    PictureClassKilled() {
        wchar_t guid[40] = {};
        StringFromGUID2(picture_server::kClsidPicture, guid, 40);
        const std::wstring key = name_ + L"\\SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility\\" + guid;
        rv::UniqueHkey classKey;
        const DWORD flags = 0x400;
        ok_ = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, classKey.Put(), nullptr) == ERROR_SUCCESS &&
              RegSetValueExW(classKey.Get(), L"Compatibility Flags", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&flags), sizeof flags) == ERROR_SUCCESS &&
              RegOpenKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, KEY_ALL_ACCESS, machine_.Put()) == ERROR_SUCCESS &&
              RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine_.Get()) == ERROR_SUCCESS;
        // The kill-flag lookup watches the hive it first read: it reads this one anew.
        rv::ForgetClassRefusals();
    }
    PictureClassKilled(const PictureClassKilled&) = delete;
    PictureClassKilled& operator=(const PictureClassKilled&) = delete;
    ~PictureClassKilled() {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        rv::ForgetClassRefusals();
        machine_.Reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
    }
    bool Ok() const { return ok_; }

private:
    // Inside the test's scratch hive: the fixture checks it for what lies
    // outside the list, so it goes before the test ends.
    std::wstring name_ = L"Software\\rvtest_killed_machine";
    rv::UniqueHkey machine_;
    bool ok_ = false;
};

// {5F1B7D2A-93C4-4E0B-8A61-2D7E4019C356}: a component the test registers,
// with the recording server and no mark of an OLE object.
constexpr CLSID kComponentClass = {0x5f1b7d2a, 0x93c4, 0x4e0b, {0x8a, 0x61, 0x2d, 0x7e, 0x40, 0x19, 0xc3, 0x56}};

// Inserts that cannot be made leave the object that was there as it was and
// say why, in a message box owned by the configuration dialog, marked as an
// error. A killed class, or one that is no OLE object class, is refused
// before anything of it is made.
TEST_F(InsertObject, ARefusedInsertKeepsTheObjectAndSaysWhy) {
    const std::wstring notAnObject = folder_.File(L"notes.unknownextension");
    {
        HANDLE h = CreateFileW(notAnObject.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        CloseHandle(h);
    }
    // A file of a registered component that is no OLE object class.
    const std::wstring component = folder_.File(L"component.rvtestinsert");
    {
        HANDLE h = CreateFileW(component.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        CloseHandle(h);
    }
    constexpr wchar_t kKilled[] = L"This object type is disabled on this system and cannot be inserted";
    constexpr wchar_t kNotOle[] = L"This object type is not an OLE object type and cannot be inserted";
    constexpr wchar_t kUnsupported[] =
        L"This object type does not support the interfaces needed for a Ravelin OLE object";
    struct Case {
        const char* name;
        bool killed, viewless, notOle;
        std::function<void(HWND)> answer;
        const wchar_t* problem;
    };
    const Case cases[] = {
        {"killed class, new object", true, false, false, NewPictureObject(), kKilled},
        {"killed class, from a file", true, false, false, FromFile(servertest::DataFile(L"quadrants.bmp")), kKilled},
        {"a file that makes no object", false, false, false, FromFile(notAnObject), kUnsupported},
        {"an object without a view", false, true, false,
         [](HWND d) {
             PostClick(d, CreateNew(d));
             ChooseClass(d, ViewlessClass::kName);
             PostClick(d, IDOK);
         },
         kUnsupported},
        {"a file of a class that is no OLE object class", false, false, true, FromFile(component), kNotOle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartWithPicture(rv::ctObject));
        const std::uint32_t id = Object().OleContainerIfAny()->ObjectId();
        std::optional<PictureClassKilled> killed;
        std::optional<TestClassObject> pictures;
        std::optional<ViewlessClass> viewless;
        if (c.killed) {
            killed.emplace();
            ASSERT_TRUE(killed->Ok());
            pictures.emplace(picture_server::kClsidPicture, nullptr);
            ASSERT_TRUE(pictures->Registered());
        }
        if (c.viewless) {
            viewless.emplace();
            ASSERT_TRUE(viewless->Ok());
        }
        std::optional<rvtest::LoadRecord> record;
        std::optional<rvtest::RegisteredTestClass> notOle;
        if (c.notOle) {
            record.emplace(folder_.File(L"loaded.txt"));
            notOle.emplace(kComponentClass, L"InprocServer32");
            ASSERT_EQ(ERROR_SUCCESS, notOle->Status());
            ASSERT_EQ(ERROR_SUCCESS, notOle->MapExtension(L".rvtestinsert", L"RvTest.InsertComponent"));
            rv::ForgetClassRefusals();
        }
        HWND configDialog = nullptr, owner = nullptr;
        HICON icon = nullptr;
        std::wstring problem;
        DialogScript script;
        script
            .On(kConfigCaption,
                [&](HWND d) {
                    configDialog = d;
                    PostClick(d, IDC_OLECONF_EMBEDDED_ADD);
                })
            .On(kInsertCaption, c.answer)
            .On(kProblemCaption,
                [&](HWND d) {
                    owner = GetWindow(d, GW_OWNER);
                    problem = rvtest::ControlText(d, 0xFFFF);  // the message box's text
                    for (HWND child = GetWindow(d, GW_CHILD); child && !icon; child = GetWindow(child, GW_HWNDNEXT))
                        icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
                    PostClick(d, IDOK);
                })
            .On(kConfigCaption, [](HWND d) { PostClick(d, IDOK); });
        EXPECT_EQ(S_OK, Edit(script));
        EXPECT_EQ(c.problem, problem);
        EXPECT_EQ(configDialog, owner);
        EXPECT_EQ(LoadIconW(nullptr, IDI_HAND), icon) << "the message is marked as an error";
        if (pictures) {
            EXPECT_EQ(0, pictures->Asked()) << "an object of the killed class was asked for";
        }
        if (record) {
            EXPECT_FALSE(record->Loaded()) << "the component's server was loaded";
        }
        if (viewless) {
            ASSERT_EQ(1u, viewless->Made().size());
            EXPECT_EQ(1, viewless->Made()[0]->CloseCalls());
            EXPECT_EQ(1, viewless->Made()[0]->References()) << "the refused object is let go";
        }
        EXPECT_EQ(before_.Get(), OleObject().Get());
        EXPECT_EQ(id, Object().OleContainerIfAny()->ObjectId());
        EXPECT_TRUE(Object().ContentProvided());
        EXPECT_TRUE(Object().AdviseSinkSet());
        before_.Reset();
    }
    DeleteFileW(notAnObject.c_str());
    DeleteFileW(component.c_str());
}

// A link chosen where the system's dialog offers one is made, and the linked
// object replaces the container's.
TEST_F(InsertObject, ALinkToAFileIsMade) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture(rv::ctObject));
    rv::TOleContainer* container = Object().OleContainerIfAny();
    rv::InsertChoice choice;
    choice.fromFile = true;
    choice.link = true;
    choice.fileName = servertest::DataFile(L"quadrants.bmp");
    rv::TOleContainer::SetAside replaced;
    const rv::InsertOutcome outcome = rv::InsertChosenObject(*container, choice, &replaced);
    rvtest::TodoWine(rvtest::kNoLinkToFile, [&] {
        EXPECT_EQ(rv::InsertOutcome::Inserted, outcome);
        EXPECT_TRUE(container->Linked());
        EXPECT_TRUE(replaced.HasObject()) << "the object replaced is set aside";
    });
    before_.Reset();
    Object().SetContentProvided(false);
}

// A link that cannot be made (its file is missing) is refused, and the
// container keeps its object; the same choice embedding a file is made.
TEST_F(InsertObject, ALinkThatCannotBeMadeLeavesTheContainerAsItWas) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture(rv::ctObject));
    rv::TOleContainer* container = Object().OleContainerIfAny();
    const std::uint32_t id = container->ObjectId();
    rv::InsertChoice choice;
    choice.fromFile = true;
    choice.link = true;
    choice.fileName = folder_.File(L"missing.bmp");
    rv::TOleContainer::SetAside replaced;
    EXPECT_EQ(rv::InsertOutcome::LinkNotPossible, rv::InsertChosenObject(*container, choice, &replaced));
    EXPECT_FALSE(replaced.HasObject());
    EXPECT_EQ(before_.Get(), OleObject().Get());
    EXPECT_EQ(id, container->ObjectId());
    EXPECT_FALSE(container->Linked());
    choice.link = false;
    choice.fileName = servertest::DataFile(L"quadrants.bmp");
    EXPECT_EQ(rv::InsertOutcome::Inserted, rv::InsertChosenObject(*container, choice, &replaced));
    EXPECT_TRUE(replaced.HasObject()) << "the object replaced is set aside";
    before_.Reset();
    Object().SetContentProvided(false);
}

TEST_F(InsertObject, TheHostsLastReleaseDuringTheDialogFreesTheObjectOnlyAfterIt) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture(rv::ctObject));
    before_.Reset();
    ASSERT_LT(0, InterlockedCompareExchange(&rv::g_nObjects, 0, 0));
    RvXOleContainerObject* object = object_;
    object->SetRVJob(0, nullptr);
    bool stillThere = false;
    DialogScript script;
    script
        .On(kConfigCaption,
            [&](HWND d) {
                object_ = nullptr;
                object->Release();  // the host's one reference
                // What the dialog does next runs on an object that must still be whole.
                PostClick(d, IDC_OLECONF_EMBEDDED_ADD);
            })
        .On(kInsertCaption, [](HWND d) { PostClick(d, IDCANCEL); })
        .On(kConfigCaption, [&](HWND d) {
            stillThere = IsWindowEnabled(GetDlgItem(d, IDC_OLECONF_EMBEDDED_EDIT)) != FALSE;
            PostClick(d, IDOK);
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
    rv::TOleContainer* container = StartWithScripted(scripted.Get());
    ASSERT_TRUE(container);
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
        script.On(kConfigCaption, [](HWND d) { PostClick(d, IDC_OLECONF_EMBEDDED_EDIT); })
            .On(kConfigCaption, [](HWND d) { PostClick(d, IDCANCEL); });
        Edit(script);
        EXPECT_EQ(c.verbs, scripted->VerbCalls() - before);
        if (c.verbs) {
            EXPECT_EQ(OLEIVERB_SHOW, scripted->LastVerb());
        }
    }
    Object().SetContentProvided(false);
}

}  // namespace
