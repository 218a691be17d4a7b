// Saving and loading report objects through the module's exports: the bytes
// of the stored record, record versions, the embedded block found after the
// record's terminator, blocks kept as bytes, and classes marked as killed.
#include <ole2.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "support/stored_streams.h"
#include "support/test_support.h"

namespace {

using Microsoft::WRL::ComPtr;
using rvtest::BytesOf;
using rvtest::Framed;
using rvtest::Hex;
using rvtest::Record;
using rvtest::StreamOf;

// {2F7C1D6B-8A4E-4C1B-B3D2-5E6F708192A3}: a class the test serves itself.
const CLSID kCountedClass = {0x2f7c1d6b, 0x8a4e, 0x4c1b, {0xb3, 0xd2, 0x5e, 0x6f, 0x70, 0x81, 0x92, 0xa3}};

std::string Guid(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return std::string(text, text + wcslen(text));
}

// Equal byte strings; otherwise where they part.
testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual) {
    if (expected == actual) return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    return testing::AssertionFailure() << "expected " << expected.size() << " bytes, got " << actual.size()
                                       << "; they part at byte " << at;
}

// A class factory that counts the instances asked of it and makes none.
class CountingFactory final : public IClassFactory {
public:
    int created = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override {
        if (!obj) return E_POINTER;
        *obj = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
        *obj = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void** obj) override {
        ++created;
        if (obj) *obj = nullptr;
        return E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

class Persistence : public rvtest::ModuleTest {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override {
        OleUninitialize();
        ModuleTest::TearDown();
    }

    ComPtr<rv::IRvXObject> NewObject() {
        HRESULT hr = E_UNEXPECTED;
        ComPtr<rv::IRvXObject> object = Module().NewObject(&hr);
        EXPECT_EQ(S_OK, hr);
        return object;
    }

    static std::string Save(rv::IRvXObject* object) {
        ComPtr<IStream> stream = StreamOf("");
        EXPECT_EQ(S_OK, object->GetParameters(stream.Get()));
        return BytesOf(stream.Get());
    }

    static void Load(rv::IRvXObject* object, const std::string& bytes) {
        ComPtr<IStream> stream = StreamOf(bytes);
        EXPECT_EQ(S_OK, object->SetParameters(stream.Get()));
    }

    // What an object saves after loading `bytes`.
    std::string Resaved(const std::string& bytes) {
        auto object = NewObject();
        Load(object.Get(), bytes);
        return Save(object.Get());
    }
};

// The class a saved block's compound file names; CLSID_NULL when there is none.
CLSID StoredClass(const std::string& block) {
    CLSID clsid = CLSID_NULL;
    if (block.size() < 12) return clsid;
    const std::string file = block.substr(12);
    ComPtr<ILockBytes> bytes;
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes))) return clsid;
    ULONG written = 0;
    bytes->WriteAt(ULARGE_INTEGER{}, file.data(), ULONG(file.size()), &written);
    ComPtr<IStorage> storage;
    HRESULT hr = StgOpenStorageOnILockBytes(bytes.Get(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                             &storage);
    if (SUCCEEDED(hr)) hr = ReadClassStg(storage.Get(), &clsid);
    if (FAILED(hr)) ADD_FAILURE() << "stored class: " << std::hex << hr;
    return clsid;
}

// ---- The record ----------------------------------------------------------------

TEST_F(Persistence, NewObjectSavesTheTenBytesAndNothingElse) {
    auto object = NewObject();
    EXPECT_EQ("32 17 30 17 31 17 30 17 17 00", Hex(Save(object.Get())));
}

TEST_F(Persistence, StoredRecordsComeBackAsVersionTwo) {
    struct Case {
        const char* what;
        std::string stored;
        std::string saved;
    } const cases[] = {
        {"version 1: content type object, empty string content", Record({"1", "0", "1"}),
         Record({"2", "0", "1", "0", ""})},
        {"version 1 of more fields reads three", Record({"1", "0", "0", "2", "C:\\a.bmp"}),
         Record({"2", "0", "0", "0", ""})},
        {"version 3 reads five fields", Record({"3", "0", "1", "1", "C:\\a.bmp"}),
         Record({"2", "0", "1", "1", "C:\\a.bmp"})},
        {"unreadable version reads five fields", Record({"x", "0", "0", "2", "=Field"}),
         Record({"2", "0", "0", "2", "=Field"})},
        {"type 7 stays 7", Record({"2", "0", "1", "7", "t"}), Record({"2", "0", "1", "7", "t"})},
        {"type 263 keeps its low byte", Record({"2", "0", "1", "263", ""}), Record({"2", "0", "1", "7", ""})},
        {"type in hexadecimal is rewritten in decimal", Record({"2", "0", "1", "$10", ""}),
         Record({"2", "0", "1", "16", ""})},
        {"fit-to-frame text kept as stored", Record({"2", "0", " +1x", "0", ""}), Record({"2", "0", " +1x", "0", ""})},
        {"content provided only for 1", Record({"2", "2", "1", "0", ""}), Record({"2", "0", "1", "0", ""})},
        {"content provided without a block", Record({"2", "1", "1", "0", ""}), Record({"2", "1", "1", "0", ""})},
        {"empty stream", "", Record({"2", "0", "<@EOF@>", "0", "<@EOF@>"})},
        {"missing fields read as the end marker", Record({"2", "0"}), Record({"2", "0", "", "0", "<@EOF@>"})},
        {"text without a terminator", std::string("2\x17" "0\x17" "1\x17" "1\x17" "name", 13),
         Record({"2", "0", "1", "1", "name"})},
    };
    for (const auto& c : cases) EXPECT_EQ(Hex(c.saved), Hex(Resaved(c.stored))) << c.what;
}

TEST_F(Persistence, NullStreamIsRefused) {
    auto object = NewObject();
    EXPECT_EQ(E_POINTER, object->SetParameters(nullptr));
    EXPECT_EQ(E_POINTER, object->GetParameters(nullptr));
    EXPECT_EQ("32 17 30 17 31 17 30 17 17 00", Hex(Save(object.Get())));
}

// ---- Embedded blocks -------------------------------------------------------------

TEST_F(Persistence, VersionOneBlockIsFoundAfterThreeFieldsAndSavedAsVersionTwo) {
    const std::string block = Framed(rvtest::PictureCompoundFile(rvtest::kUnregisteredClass, 40, 30));
    const std::string saved = Resaved(Record({"1", "1", "1"}) + block);

    const std::string record = Record({"2", "1", "1", "0", ""});
    ASSERT_EQ(Hex(record), Hex(saved.substr(0, record.size())));
    const std::string savedBlock = saved.substr(record.size());
    EXPECT_EQ(Guid(rvtest::kUnregisteredClass), Guid(StoredClass(savedBlock)));
    // Without its server here the object writes back the block it came from.
    EXPECT_TRUE(SameBytes(block, savedBlock));
}

std::uint32_t Le32At(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(s[at + std::size_t(i)]);
    return v;
}

void PutLe32At(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + std::size_t(i)] = char(v >> (8 * i));
}

// A compound file (512-byte sectors) whose directory's root entry names
// itself as its first child: a circle a reader of the tree never leaves.
std::string WithDirectoryCircle(std::string file) {
    const std::size_t root = (std::size_t(Le32At(file, 48)) + 1) * 512;
    PutLe32At(file, root + 76, 0);
    return file;
}

// A header that counts far more DIFAT sectors than the file has, from a
// chain that never ends.
std::string WithRunawayDifat(std::string file) {
    PutLe32At(file, 68, 0);
    PutLe32At(file, 72, 0x81001FFCu);
    return file;
}

// The directory's sector chained to itself in the FAT.
std::string WithFatCircle(std::string file) {
    const std::uint32_t directory = Le32At(file, 48);
    const std::size_t fat = (std::size_t(Le32At(file, 76)) + 1) * 512;
    PutLe32At(file, fat + 4 * directory, directory);
    return file;
}

TEST_F(Persistence, BlocksThatCannotBeLoadedAreKeptAndWrittenBackUnchanged) {
    const std::string picture = rvtest::PictureCompoundFile(rvtest::kUnregisteredClass, 8, 8);
    std::string damaged = picture;
    for (std::size_t i = 0; i < 512 && i < damaged.size(); ++i) damaged[i] = char(0xA5);
    struct Case {
        const char* what;
        std::string block;
    } const cases[] = {
        {"foreign signature", rvtest::BlockHeader(0x12345678, 1, std::uint32_t(picture.size())) + picture},
        {"absurd data size", rvtest::BlockHeader(rvtest::kBlockSignature, 1, 0xFFFFFFF0u) + picture},
        {"data size one beyond the data", rvtest::BlockHeader(rvtest::kBlockSignature, 1,
                                                              std::uint32_t(picture.size() + 1)) + picture},
        {"damaged compound file", Framed(damaged)},
        {"no compound file at all", Framed("not a compound file")},
        {"shorter than a header", std::string("\x42\x44\x4F", 3)},
        {"empty compound file", Framed("")},
        {"directory tree in a circle", Framed(WithDirectoryCircle(picture))},
        {"sector chain in a circle", Framed(WithFatCircle(picture))},
        {"DIFAT count beyond the file", Framed(WithRunawayDifat(picture))},
        {"data size less than what follows", rvtest::BlockHeader(rvtest::kBlockSignature, 1, 40) + picture},
    };
    const std::string record = Record({"2", "1", "1", "0", ""});
    for (const auto& c : cases) EXPECT_TRUE(SameBytes(record + c.block, Resaved(record + c.block))) << c.what;
}

TEST_F(Persistence, EveryContentTypeRoundTripsEveryByte) {
    const std::string block = Framed(rvtest::PictureCompoundFile(rvtest::kUnregisteredClass, 12, 9));
    const struct {
        const char* type;
        const char* content;
    } cases[] = {{"0", ""}, {"1", "C:\\no such folder\\picture.png"}, {"2", "=FileName & \".png\""}, {"7", "x"}};
    for (const auto& c : cases) {
        const std::string stored = Record({"2", "1", "1", c.type, c.content}) + block;
        EXPECT_TRUE(SameBytes(stored, Resaved(stored))) << "content type " << c.type;
        const std::string stretched = Record({"2", "1", "0", c.type, c.content}) + block;
        EXPECT_TRUE(SameBytes(stretched, Resaved(stretched))) << "content type " << c.type << ", stretched";
    }
}

TEST_F(Persistence, RecordOfMoreFieldsStillFindsItsBlock) {
    CountingFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(kCountedClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    const std::string block = Framed(rvtest::ClassOnlyCompoundFile(kCountedClass));
    Resaved(Record({"2", "1", "1", "0", "", "extra", "fields"}) + block);
    CoRevokeClassObject(cookie);
    EXPECT_EQ(1, factory.created) << "the block after the terminator went to OLE";
}

// A field whose bytes do not survive a decode and re-encode under a
// double-byte code page (a lone lead byte before the separator) does not hide
// the block. Run under code page 932 this checks the block is taken from the
// byte after the terminator.
TEST_F(Persistence, BlockFoundWhateverTheFieldsDecodeTo) {
    CountingFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(kCountedClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    const std::string block = Framed(rvtest::ClassOnlyCompoundFile(kCountedClass));
    Resaved(Record({"2", "1", "1", "0", "C:\\caf\xE9\x81"}) + block);
    CoRevokeClassObject(cookie);
    EXPECT_EQ(1, factory.created) << "ANSI code page " << GetACP();
}

// A class marked as killed, in either place the system keeps the flag, is not
// instantiated; its block is kept as bytes.
TEST_F(Persistence, KilledClassIsNotInstantiatedAndItsBlockKept) {
    const wchar_t* const places[] = {
        L"SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility\\",
        L"SOFTWARE\\Microsoft\\Office\\Common\\COM Compatibility\\",
    };
    wchar_t guid[40];
    StringFromGUID2(kCountedClass, guid, 40);
    const std::string record = Record({"2", "1", "1", "0", ""});
    const std::string block = Framed(rvtest::ClassOnlyCompoundFile(kCountedClass));
    // A scratch key of this process's own: the test may run under several
    // locales at once.
    const std::wstring scratchRoot = L"Software\\rvtest" + std::to_wstring(GetCurrentProcessId());
    const std::wstring scratchKey = scratchRoot + L"\\machine";

    for (const wchar_t* place : places) {
        for (DWORD flags : {DWORD(0x400), DWORD(0x401), DWORD(0x1)}) {
            HKEY scratch = nullptr;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, scratchKey.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                                     KEY_ALL_ACCESS, nullptr, &scratch, nullptr));
            const std::wstring key = std::wstring(place) + guid;
            HKEY classKey = nullptr;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(scratch, key.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                                     &classKey, nullptr));
            RegSetValueExW(classKey, L"Compatibility Flags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags),
                           sizeof flags);
            RegCloseKey(classKey);

            CountingFactory factory;
            DWORD cookie = 0;
            ASSERT_EQ(S_OK,
                      CoRegisterClassObject(kCountedClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
            ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_LOCAL_MACHINE, scratch));
            const std::string saved = Resaved(record + block);
            RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
            CoRevokeClassObject(cookie);
            RegDeleteTreeW(HKEY_CURRENT_USER, scratchRoot.c_str());
            RegCloseKey(scratch);

            const bool killed = (flags & 0x400) != 0;
            EXPECT_EQ(killed ? 0 : 1, factory.created) << "flags " << flags;
            if (killed) {
                EXPECT_TRUE(SameBytes(record + block, saved)) << "flags " << flags;
            }
        }
    }
}

}  // namespace
