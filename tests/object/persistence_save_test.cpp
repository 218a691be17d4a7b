// What a save writes, on the module's code linked in: an object saved into
// its storage by anyone (through its client site, for a copy, on its own) is
// written as that save left it, never as the block it was loaded from; a
// save that fails part way leaves the block the object was loaded from or
// last saved as intact and writes that; a block is written only for the
// object it belongs to, and without one the record goes alone; a new record
// decides what the object holds.
#include "object/report_object.h"
#include "container/hidden_form.h"

#include <ole2.h>
#include <wrl/client.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/dib_canvas.h"
#include "support/scripted_ole_object.h"
#include "support/stored_streams.h"
#include "support/test_stream.h"
#include "support/test_support.h"

namespace {

using Microsoft::WRL::ComPtr;
using rv::RvXOleContainerObject;
using rvtest::Framed;
using rvtest::Record;

// {9B8E2C41-6F0D-4A57-8C3E-1D2F3A4B5C6D}: served by the test itself, with a
// server key and an OLE object's mark, so that the module takes it for an OLE
// object class that can save again.
const CLSID kSavingClass = {0x9b8e2c41, 0x6f0d, 0x4a57, {0x8c, 0x3e, 0x1d, 0x2f, 0x3a, 0x4b, 0x5c, 0x6d}};

std::wstring ServerKey() {
    wchar_t guid[40] = {};
    StringFromGUID2(kSavingClass, guid, 40);
    return std::wstring(L"CLSID\\") + guid;
}

rvtest::ObjectScript SavingScript() {
    rvtest::ObjectScript script;
    script.clsid = kSavingClass;
    script.persistable = true;
    script.persist.isDirty = S_OK;
    script.content.viewSize = {1000, 1000};
    return script;
}

const std::string kRecord = Record({"2", "1", "1", "0", ""});
// A stored object of the test's class, which the test serves.
std::string Stored() { return kRecord + Framed(rvtest::ClassOnlyCompoundFile(kSavingClass)); }

// The size of the stream "CONTENTS" (what the scripted object saves) in the
// compound file of the block a save wrote; -1 where there is none.
long long ContentsSize(const std::string& written) {
    const std::size_t header = written.find('\0') + 1 + 12;
    if (header >= written.size()) return -1;
    const std::string file = written.substr(header);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, file.size());
    if (!memory) return -1;
    std::memcpy(GlobalLock(memory), file.data(), file.size());
    GlobalUnlock(memory);
    ComPtr<ILockBytes> bytes;
    if (FAILED(CreateILockBytesOnHGlobal(memory, TRUE, &bytes))) {
        GlobalFree(memory);
        return -1;
    }
    ComPtr<IStorage> storage;
    ComPtr<IStream> contents;
    STATSTG stat{};
    if (FAILED(StgOpenStorageOnILockBytes(bytes.Get(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                          &storage)) ||
        FAILED(storage->OpenStream(L"CONTENTS", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &contents)) ||
        FAILED(contents->Stat(&stat, STATFLAG_NONAME)))
        return -1;
    return static_cast<long long>(stat.cbSize.QuadPart);
}
// Show's destination that draws the content.

class SavingPersistence : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_ole.Started());
        ASSERT_EQ(S_OK, CoRegisterClassObject(kSavingClass, &m_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                              &m_cookie));
        // Registered as an OLE object's server is: a server and the OLE marks.
        for (const wchar_t* subkey : {L"\\InprocServer32", L"\\MiscStatus"}) {
            HKEY key = nullptr;
            const std::wstring path = ServerKey() + subkey;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                                     KEY_ALL_ACCESS, nullptr, &key, nullptr));
            RegCloseKey(key);
        }
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, ServerKey().c_str());
        CoRevokeClassObject(m_cookie);
        rv::FreeParentForm();
    }

    static ComPtr<RvXOleContainerObject> NewObject() {
        return rvtest::Adopt(static_cast<RvXOleContainerObject*>(RvXOleContainerObject::CreateNew()));
    }
    static void Load(RvXOleContainerObject* object, const std::string& bytes) {
        EXPECT_EQ(S_OK, object->SetParameters(rvtest::StreamOf(bytes).Get()));
    }
    // What GetParameters writes, and its answer.
    static std::string Save(RvXOleContainerObject* object, HRESULT* hr) {
        auto out = rvtest::StreamOf("");
        *hr = object->GetParameters(out.Get());
        return rvtest::BytesOf(out.Get());
    }
    static bool HoldsObject(RvXOleContainerObject* object) {
        const rv::TOleContainer* container = object->OleContainerIfAny();
        return container && container->HasObject();
    }

    // First, so that OLE is stopped after everything else of the test has gone.
    rvtest::ScopedOleInitialization m_ole;
    rvtest::ScriptedClassFactory m_factory{SavingScript()};
    DWORD m_cookie = 0;
};

// The block a save that fails writes: the one the object was loaded from (the
// first save) or last saved as (a later one), whatever the failing save wrote
// into the object's storage before it gave up.
TEST_F(SavingPersistence, ASaveThatFailsAfterWritingWritesTheBlockAsItWas) {
    const std::string stored = Stored();
    for (const int goodSaves : {0, 1, 2}) {
        auto object = NewObject();
        Load(object.Get(), stored);
        rvtest::ScriptedOleObject* loaded = m_factory.Latest();
        ASSERT_TRUE(loaded && HoldsObject(object.Get())) << "the block did not go to the test's class";
        std::string expected = stored;
        for (int n = 1; n <= goodSaves; ++n) {
            loaded->Script().persist.saveBytes = 300 * ULONG(n);
            HRESULT hr = E_UNEXPECTED;
            expected = Save(object.Get(), &hr);
            ASSERT_EQ(S_OK, hr);
            ASSERT_NE(stored, expected) << "save " << n << " wrote nothing new";
        }
        loaded->Script().persist = {S_OK, 20000, STG_E_MEDIUMFULL};
        HRESULT hr = E_UNEXPECTED;
        const std::string written = Save(object.Get(), &hr);
        EXPECT_EQ(goodSaves + 1, loaded->SaveCalls());
        EXPECT_EQ(S_OK, hr) << "after " << goodSaves << " good saves";
        EXPECT_EQ(expected.size(), written.size()) << "after " << goodSaves << " good saves";
        EXPECT_TRUE(expected == written) << "after " << goodSaves << " good saves";
    }
}

// A block is written only while the object it came with is held: once the
// container holds another object, which cannot save, the save fails and
// writes the record alone, as it stands.
TEST_F(SavingPersistence, AFailedSaveWritesTheRecordButNoBlockOfAnotherObject) {
    const struct {
        const char* what;
        std::string stored;
    } cases[] = {
        {"block loaded", kRecord + Framed(rvtest::PictureCompoundFile(rvtest::kUnregisteredClass, 8, 8))},
        {"block kept as bytes", kRecord + Framed("not a compound file")},
    };
    for (const auto& c : cases) {
        auto object = NewObject();
        Load(object.Get(), c.stored);
        auto unsaveable = rvtest::ScriptedOleObject::Create(rvtest::ObjectScript{});
        ASSERT_EQ(S_OK, object->GetOleContainer()->CreateObject([&](IStorage*, IOleClientSite*, IOleObject** out) {
            return unsaveable->OleObject().CopyTo(out);
        }));
        HRESULT hr = S_OK;
        const std::string written = Save(object.Get(), &hr);
        EXPECT_TRUE(FAILED(hr)) << c.what;
        EXPECT_TRUE(kRecord == written) << c.what << ": " << written.size() << " bytes written";
    }
}

// An object loaded from its block, edited, and saved into its storage by
// someone other than the module's own save: the next save writes what that
// save stored, never the block as it was loaded, although the object is
// clean by then. Where the storage holds the bytes the container took of
// that save, they are written without saving again.
TEST_F(SavingPersistence, AnEditSavedIntoTheStorageByAnyoneIsWrittenByTheNextSave) {
    constexpr int kEdit = 500;  // bytes of "CONTENTS" the edited object saves
    const struct {
        const char* what;
        std::function<void(RvXOleContainerObject*, rvtest::ScriptedOleObject*, ComPtr<rv::IRvXObject>*)> save;
        LONG saves;  // saves of the object in all, the next GetParameters included
    } cases[] = {
        {"saved through its client site",
         [](RvXOleContainerObject*, rvtest::ScriptedOleObject* loaded, ComPtr<rv::IRvXObject>*) {
             ComPtr<IOleClientSite> site;
             ASSERT_EQ(S_OK, loaded->OleObject()->GetClientSite(&site));
             ASSERT_TRUE(site);
             EXPECT_EQ(S_OK, site->SaveObject());
         },
         1},
        {"saved to make a copy",
         [](RvXOleContainerObject* object, rvtest::ScriptedOleObject*, ComPtr<rv::IRvXObject>* copy) {
             EXPECT_EQ(S_OK, object->Clone(copy->ReleaseAndGetAddressOf()));
         },
         1},
        {"saved itself and said so",
         [](RvXOleContainerObject*, rvtest::ScriptedOleObject* loaded, ComPtr<rv::IRvXObject>*) {
             EXPECT_EQ(S_OK, loaded->SaveIntoOwnStorage());
         },
         2},
    };
    const std::string stored = Stored();
    for (const auto& c : cases) {
        auto object = NewObject();
        Load(object.Get(), stored);
        rvtest::ScriptedOleObject* loaded = m_factory.Latest();
        ASSERT_TRUE(loaded && HoldsObject(object.Get())) << "the block did not go to the test's class";
        loaded->Script().persist.isDirty = S_FALSE;
        HRESULT hr = E_UNEXPECTED;
        ASSERT_TRUE(stored == Save(object.Get(), &hr)) << c.what << ": unchanged, it is written as it came";
        ASSERT_EQ(0, loaded->SaveCalls()) << c.what;

        loaded->Script().persist = {S_OK, kEdit, S_OK};  // edited
        ComPtr<rv::IRvXObject> copy;
        c.save(object.Get(), loaded, &copy);
        ASSERT_EQ(1, loaded->SaveCalls()) << c.what;
        loaded->Script().persist.isDirty = S_FALSE;  // clean after its save, as a real object is

        const std::string written = Save(object.Get(), &hr);
        EXPECT_EQ(S_OK, hr) << c.what;
        EXPECT_EQ(kEdit, ContentsSize(written)) << c.what << ": the edit is not in the save";
        EXPECT_EQ(c.saves, loaded->SaveCalls()) << c.what;
        EXPECT_TRUE(written == Save(object.Get(), &hr)) << c.what << ": a save after it writes the same";
        if (copy) {
            auto out = rvtest::StreamOf("");
            EXPECT_EQ(S_OK, copy->GetParameters(out.Get())) << c.what;
            EXPECT_EQ(kEdit, ContentsSize(rvtest::BytesOf(out.Get()))) << c.what << ": the copy has not the edit";
        }
    }
}

// A copy saves the object it copies; one without a server here (which OLE
// saves through its default handler, in a form of its own) still writes
// back the block it was loaded from byte for byte.
TEST_F(SavingPersistence, ACopyLeavesTheBlockOfAnObjectWithoutAServerAsItCame) {
    const std::string stored = kRecord + Framed(rvtest::HandWrittenCompoundFile(rvtest::kUnregisteredClass));
    auto object = NewObject();
    Load(object.Get(), stored);
    ASSERT_TRUE(HoldsObject(object.Get()));
    ComPtr<rv::IRvXObject> copy;
    ASSERT_EQ(S_OK, object->Clone(&copy));
    HRESULT hr = E_UNEXPECTED;
    const std::string written = Save(object.Get(), &hr);
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(stored.size(), written.size());
    EXPECT_TRUE(stored == written);
}

// A save that fails after the object saved through its client site writes
// what that save stored: the last save, not the block loaded.
TEST_F(SavingPersistence, ASaveThatFailsAfterASaveThroughTheSiteWritesThatSave) {
    auto object = NewObject();
    Load(object.Get(), Stored());
    rvtest::ScriptedOleObject* loaded = m_factory.Latest();
    ASSERT_TRUE(loaded && HoldsObject(object.Get())) << "the block did not go to the test's class";
    loaded->Script().persist = {S_OK, 700, S_OK};
    ComPtr<IOleClientSite> site;
    ASSERT_EQ(S_OK, loaded->OleObject()->GetClientSite(&site));
    ASSERT_TRUE(site);
    ASSERT_EQ(S_OK, site->SaveObject());

    loaded->Script().persist = {S_OK, 20000, STG_E_MEDIUMFULL};  // edited again, and its saves fail
    HRESULT hr = E_UNEXPECTED;
    const std::string written = Save(object.Get(), &hr);
    EXPECT_EQ(2, loaded->SaveCalls());
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(700, ContentsSize(written));
}

// After SetParameters the object holds what the new record's block holds, or
// nothing: never the object of an earlier record, which it would save (an
// object of a class without a server here, saved again, crashed the next
// Show) and draw.
TEST_F(SavingPersistence, ANewRecordWithoutABlockLeavesNoObject) {
    const std::string first = kRecord + Framed(rvtest::PictureCompoundFile(rvtest::kUnregisteredClass, 40, 30));
    const struct {
        const char* what;
        std::string record;   // what the object saves after the new stream
        void (*load)(RvXOleContainerObject*);
    } cases[] = {
        {"block missing", kRecord, [](RvXOleContainerObject* o) { Load(o, kRecord); }},
        {"block reads as nothing", kRecord,
         [](RvXOleContainerObject* o) {
             auto stream = rvtest::ScriptedStream::Create(Stored());
             stream->ShortReadAt(2, 0);  // the read after the record's
             EXPECT_EQ(S_OK, o->SetParameters(stream.Get()));
         }},
        {"no content, then content without a block", kRecord,
         [](RvXOleContainerObject* o) {
             Load(o, Record({"2", "0", "1", "0", ""}));
             Load(o, kRecord);
         }},
        {"no content", Record({"2", "0", "1", "0", ""}),
         [](RvXOleContainerObject* o) { Load(o, Record({"2", "0", "1", "0", ""})); }},
    };
    for (const auto& c : cases) {
        auto object = NewObject();
        Load(object.Get(), first);
        ASSERT_TRUE(HoldsObject(object.Get()));
        c.load(object.Get());
        EXPECT_FALSE(HoldsObject(object.Get())) << c.what;
        HRESULT hr = E_UNEXPECTED;
        const std::string written = Save(object.Get(), &hr);
        EXPECT_EQ(S_OK, hr) << c.what;
        EXPECT_TRUE(c.record == written) << c.what << ": " << written.size() << " bytes written";
        // Drawn as content: there is none to draw.
        rvtest::DibCanvas canvas(80, 60);
        const RECT frame{0, 0, 80, 60};
        EXPECT_TRUE(SUCCEEDED(object->Show(canvas.Dc(), &frame, 0, nullptr, 0, rv::kDestinationContent, false))) << c.what;
        EXPECT_EQ(RGB(255, 255, 255), canvas.Pixel(40, 30)) << c.what << ": something was drawn";
    }
}

}  // namespace
