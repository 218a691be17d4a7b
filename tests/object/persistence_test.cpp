// Saving and loading report objects through the module's exports: the bytes
// of the stored record, record versions, the embedded block found after the
// record's terminator, blocks kept as bytes, classes marked as killed and
// classes that are no OLE object classes.
#include <ole2.h>
#include <wrl/client.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/counting_factory.h"
#include "support/import_hook.h"
#include "support/registered_test_class.h"
#include "support/scratch_machine_hive.h"
#include "support/stored_streams.h"
#include "support/test_support.h"

namespace {

using Microsoft::WRL::ComPtr;
using rvtest::BytesOf;
using rvtest::Framed;
using rvtest::HexBytes;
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

class Persistence : public rvtest::OleModuleTest {
protected:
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
    EXPECT_EQ("32 17 30 17 31 17 30 17 17 00", HexBytes(Save(object.Get())));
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
    for (const auto& c : cases) EXPECT_EQ(HexBytes(c.saved), HexBytes(Resaved(c.stored))) << c.what;
}

TEST_F(Persistence, NullStreamIsRefused) {
    auto object = NewObject();
    EXPECT_EQ(E_POINTER, object->SetParameters(nullptr));
    EXPECT_EQ(E_POINTER, object->GetParameters(nullptr));
    EXPECT_EQ("32 17 30 17 31 17 30 17 17 00", HexBytes(Save(object.Get())));
}

// ---- Embedded blocks -------------------------------------------------------------

TEST_F(Persistence, VersionOneBlockIsFoundAfterThreeFieldsAndSavedAsVersionTwo) {
    const std::string block = Framed(rvtest::PictureCompoundFile(rvtest::kUnregisteredClass, 40, 30));
    const std::string saved = Resaved(Record({"1", "1", "1"}) + block);

    const std::string record = Record({"2", "1", "1", "0", ""});
    ASSERT_EQ(HexBytes(record), HexBytes(saved.substr(0, record.size())));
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
    rvtest::CountedClass counted(kCountedClass);
    ASSERT_EQ(S_OK, counted.Registered());
    const std::string block = Framed(rvtest::ClassOnlyCompoundFile(kCountedClass));
    Resaved(Record({"2", "1", "1", "0", "", "extra", "fields"}) + block);
    EXPECT_EQ(1, counted.factory.created) << "the block after the terminator went to OLE";
}

// A field whose bytes do not survive a decode and re-encode under a
// double-byte code page (a lone lead byte before the separator) does not hide
// the block. Run under code page 932 this checks the block is taken from the
// byte after the terminator.
TEST_F(Persistence, BlockFoundWhateverTheFieldsDecodeTo) {
    rvtest::CountedClass counted(kCountedClass);
    ASSERT_EQ(S_OK, counted.Registered());
    const std::string block = Framed(rvtest::ClassOnlyCompoundFile(kCountedClass));
    Resaved(Record({"2", "1", "1", "0", "C:\\caf\xE9\x81"}) + block);
    EXPECT_EQ(1, counted.factory.created) << "ANSI code page " << GetACP();
}

// ---- Classes marked as killed ------------------------------------------------

// The local machine's hive is a scratch key for the whole suite, redirected
// before the module is loaded: the module watches the hive as it finds it at
// its first lookup, and each load of the module starts afresh.
class KilledClasses : public Persistence {
public:
    static void SetUpTestSuite() {
        s_hive = new rvtest::ScratchMachineHive();
        ASSERT_TRUE(s_hive->Redirected());
        ModuleTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        ModuleTest::TearDownTestSuite();
        delete s_hive;
        s_hive = nullptr;
    }

protected:
    void SetUp() override {
        Persistence::SetUp();
        counted_ = std::make_unique<rvtest::CountedClass>(kCountedClass);
        ASSERT_EQ(S_OK, counted_->Registered());
    }
    void TearDown() override {
        counted_.reset();
        for (auto place : rvtest::kCompatibilityPlaces) s_hive->RemovePlace(place);
        Persistence::TearDown();
    }

    static rvtest::ScratchMachineHive& Hive() { return *s_hive; }

    const std::string record_ = Record({"2", "1", "1", "0", ""});
    const std::string block_ = Framed(rvtest::ClassOnlyCompoundFile(kCountedClass));
    std::unique_ptr<rvtest::CountedClass> counted_;

private:
    static inline rvtest::ScratchMachineHive* s_hive = nullptr;
};

// A class marked as killed, in either place the system keeps the flag, is not
// instantiated and its block is kept as bytes; each change of the flags is
// answered at the next load, the first one made while the place's key did
// not exist yet.
TEST_F(KilledClasses, AKilledClassIsNotInstantiatedAndItsBlockKept) {
    const struct {
        DWORD flags;
        bool killed;
    } steps[] = {{0x400, true}, {0x401, true}, {0x1, false}, {0x400, true}, {0x0, false}};
    for (auto place : rvtest::kCompatibilityPlaces) {
        SCOPED_TRACE(rvtest::PlaceName(place));
        counted_->factory.created = 0;
        Resaved(record_ + block_);
        EXPECT_EQ(1, counted_->factory.created) << "before the place's key exists";
        for (const auto& step : steps) {
            ASSERT_EQ(ERROR_SUCCESS, Hive().SetFlags(place, kCountedClass, step.flags));
            counted_->factory.created = 0;
            const std::string saved = Resaved(record_ + block_);
            EXPECT_EQ(step.killed ? 0 : 1, counted_->factory.created) << "flags " << step.flags;
            if (step.killed) {
                EXPECT_TRUE(SameBytes(record_ + block_, saved)) << "flags " << step.flags;
            }
        }
        ASSERT_EQ(ERROR_SUCCESS, Hive().RemovePlace(place));
    }
}

// Registry calls the module makes through its import table, counted.
LONG g_registryCalls = 0;

// Stands in for one imported function (the N-th hooked): counts, then calls it.
template <int N, class Function>
struct CountedCall;
template <int N, class Result, class... Arguments>
struct CountedCall<N, Result(WINAPI*)(Arguments...)> {
    static inline Result(WINAPI* real)(Arguments...) = nullptr;
    static Result WINAPI Call(Arguments... arguments) {
        InterlockedIncrement(&g_registryCalls);
        return real(arguments...);
    }
};

// The module's calls of the functions that read the registry or open its
// keys, counted for the holder's lifetime.
class RegistryReads {
public:
    explicit RegistryReads(HMODULE module)
        : getValue_(Hook<0>(module, "RegGetValueW", &RegGetValueW)),
          openKey_(Hook<1>(module, "RegOpenKeyExW", &RegOpenKeyExW)),
          queryValue_(Hook<2>(module, "RegQueryValueExW", &RegQueryValueExW)),
          createKey_(Hook<3>(module, "RegCreateKeyExW", &RegCreateKeyExW)) {}
    LONG Count() const { return InterlockedCompareExchange(&g_registryCalls, 0, 0); }
    void Restart() { InterlockedExchange(&g_registryCalls, 0); }

    // Registry functions the module imports that are neither counted here
    // nor known to read nothing (advapi32 is where the module's come from).
    static std::vector<std::string> Uncounted(HMODULE module) {
        const std::set<std::string> known = {"RegGetValueW",   "RegOpenKeyExW",   "RegQueryValueExW",
                                             "RegCreateKeyExW", "RegCloseKey",     "RegSetValueExW",
                                             "RegDeleteValueW", "RegNotifyChangeKeyValue"};
        std::vector<std::string> uncounted;
        for (const std::string& name : rvtest::ImportedNames(module, "advapi32.dll"))
            if (name.rfind("Reg", 0) == 0 && !known.count(name)) uncounted.push_back(name);
        return uncounted;
    }

private:
    template <int N, class Result, class... Arguments>
    static std::unique_ptr<rvtest::ImportHook> Hook(HMODULE module, const char* name,
                                                    Result(WINAPI* original)(Arguments...)) {
        using Counted = CountedCall<N, Result(WINAPI*)(Arguments...)>;
        auto hook = std::make_unique<rvtest::ImportHook>(module, name, reinterpret_cast<void*>(&Counted::Call));
        Counted::real = hook->Original() ? reinterpret_cast<decltype(original)>(hook->Original()) : original;
        return hook;
    }

    std::unique_ptr<rvtest::ImportHook> getValue_, openKey_, queryValue_, createKey_;
};

constexpr DWORD kNoChange = 0xFFFFFFFF;

// The answer for a class is kept: a second load of the same class reads
// nothing from the registry, until the flags change.
TEST_F(KilledClasses, TheAnswerIsKeptUntilTheFlagsChange) {
    const HMODULE module = Module().Handle();
    ASSERT_EQ(std::vector<std::string>{}, RegistryReads::Uncounted(module));
    RegistryReads reads(module);
    const struct {
        const char* what;
        DWORD flags;  // kNoChange: none
        bool reads;
        bool killed;
    } steps[] = {
        {"first load", kNoChange, true, false},
        {"second load", kNoChange, false, false},
        {"killed", rvtest::kKillFlag, true, true},
        {"killed, loaded again", kNoChange, false, true},
        {"allowed again", 0, true, false},
        {"allowed, loaded again", kNoChange, false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.flags != kNoChange) {
            ASSERT_EQ(ERROR_SUCCESS, Hive().SetFlags(rvtest::CompatibilityPlace::Office, kCountedClass, step.flags));
        }
        counted_->factory.created = 0;
        auto object = NewObject();
        reads.Restart();
        Load(object.Get(), record_ + block_);
        if (step.reads) {
            EXPECT_LT(0, reads.Count());
        } else {
            EXPECT_EQ(0, reads.Count());
        }
        EXPECT_EQ(step.killed ? 0 : 1, counted_->factory.created);
    }
}

// The module's first registration of a watch from now on is followed at once
// by `change`, before the module sets up the next one.
decltype(&RegNotifyChangeKeyValue) g_realNotify = nullptr;
std::function<void()> g_changeAfterFirstWatch;

LSTATUS WINAPI NotifyThenChange(HKEY key, BOOL subtree, DWORD filter, HANDLE event, BOOL async) {
    const LSTATUS status = g_realNotify(key, subtree, filter, event, async);
    if (auto change = std::exchange(g_changeAfterFirstWatch, nullptr)) change();
    return status;
}

// A change made while the watches are being set up is answered, and so is
// the next change of the same key.
TEST_F(KilledClasses, AChangeWhileTheWatchesAreSetUpIsNotLost) {
    // Both places' keys exist, so that each is watched by itself alone.
    for (auto place : rvtest::kCompatibilityPlaces)
        ASSERT_EQ(ERROR_SUCCESS, Hive().SetFlags(place, rvtest::kUnregisteredClass, 0));
    {
        rvtest::ImportHook hook(Module().Handle(), "RegNotifyChangeKeyValue",
                                reinterpret_cast<void*>(&NotifyThenChange));
        ASSERT_TRUE(hook.Original());
        g_realNotify = reinterpret_cast<decltype(g_realNotify)>(hook.Original());
        g_changeAfterFirstWatch = [] {
            Hive().SetFlags(rvtest::CompatibilityPlace::InternetExplorer, kCountedClass, rvtest::kKillFlag);
        };
        Resaved(record_ + block_);
        EXPECT_EQ(nullptr, g_changeAfterFirstWatch) << "no watch was set up";
        g_changeAfterFirstWatch = nullptr;
    }
    EXPECT_EQ(0, counted_->factory.created) << "killed while the watches were set up";
    ASSERT_EQ(ERROR_SUCCESS, Hive().SetFlags(rvtest::CompatibilityPlace::InternetExplorer, kCountedClass, 0));
    Resaved(record_ + block_);
    EXPECT_EQ(1, counted_->factory.created) << "allowed again";
}

// ---- Classes that are no OLE object classes ------------------------------------

// {2F7C1D6B-8A4E-4C1B-B3D2-5E6F708192A4}, its first field changed by the
// process's id: registered by the test with the recording server.
const CLSID kRecordingClass = {0x2f7c1d6b, 0x8a4e, 0x4c1b, {0xb3, 0xd2, 0x5e, 0x6f, 0x70, 0x81, 0x92, 0xa4}};
// Scripting.FileSystemObject, which the prefix registers (scrrun.dll).
const CLSID kFileSystemObject = {0x0d43fe01, 0xf093, 0x11cf, {0x89, 0x40, 0x00, 0xa0, 0xc9, 0x05, 0x42, 0x28}};

using NotOleClasses = Persistence;

// A stored block may name any registered class. One whose server or handler
// is registered without any mark of an OLE object is not made: its DLL is
// never loaded, and the block is written back as it came. Marked as an OLE
// object class, the same class goes to its server (the last case: a DLL is
// loaded once a process), which here makes nothing.
TEST_F(NotOleClasses, AClassThatIsNoOleObjectClassIsNotMadeAndItsBlockKept) {
    const std::wstring recordFile = L"load_record_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    rvtest::LoadRecord record(recordFile);
    // A class of this process's own: the program runs under several locales at once.
    CLSID recordingClass = kRecordingClass;
    recordingClass.Data1 ^= GetCurrentProcessId();
    const struct {
        const char* what;
        CLSID clsid;
        const wchar_t* server;  // registered by the test; none for a class of the system
        std::initializer_list<const wchar_t*> marks;
        const wchar_t* dll;
        bool made;
    } cases[] = {
        {"Scripting.FileSystemObject", kFileSystemObject, nullptr, {}, L"scrrun.dll", false},
        {"an in-process server without a mark", recordingClass, L"InprocServer32", {}, L"load_recording_server.dll",
         false},
        {"an in-process handler without a mark", recordingClass, L"InprocHandler32", {L"ProgID"},
         L"load_recording_server.dll", false},
        {"an in-process server marked insertable", recordingClass, L"InprocServer32", {L"Insertable"},
         L"load_recording_server.dll", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(nullptr, GetModuleHandleW(c.dll)) << "loaded before the test: this could not tell";
        std::unique_ptr<rvtest::RegisteredTestClass> registered;
        if (c.server) {
            registered = std::make_unique<rvtest::RegisteredTestClass>(c.clsid, c.server, c.marks);
            ASSERT_EQ(ERROR_SUCCESS, registered->Status());
            rvtest::WaitOutClassRecheck();
        }
        const std::string stored = Record({"2", "1", "1", "0", ""}) + Framed(rvtest::ClassOnlyCompoundFile(c.clsid));
        const std::string saved = Resaved(stored);
        EXPECT_EQ(c.made, GetModuleHandleW(c.dll) != nullptr || record.Loaded()) << "its server's DLL loaded";
        if (!c.made) {
            EXPECT_TRUE(SameBytes(stored, saved)) << "the block is written back as it came";
        }
    }
    CoFreeUnusedLibraries();
}

}  // namespace
