// The server's exports: what DllRegisterServer writes under HKEY_CLASSES_ROOT
// and DllUnregisterServer takes away again (and what it leaves alone), the
// same through regsvr32, and the class object and unloading.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/holders.h"

#include "server/picture_server_fixture.h"

#include <shellapi.h>

namespace {

using namespace servertest;
using picture_server::kClsidPicture;
using picture_server::kClsidPictureText;
using picture_server::kProgId;

// Tests registration from both ends: raw values read through KeyExists and ReadValue, and COM's
// own lookups, CLSIDFromProgID and GetClassFile. The Registration fixture holds OLE open for a
// suite and gives each test its own server and scratch folder. Its TearDown unregisters, so a test
// that stops half way leaves no registration to the next. Entries of other programs are planted
// with WriteValue and removed by TestKey. The export test follows DllCanUnloadNow as references
// and locks come and go, and the last test, outside the fixture, loads the DLL itself and needs it
// absent at first.
const std::wstring kClassKey = std::wstring(L"CLSID\\") + kClsidPictureText;

// Any failure to open counts as absent, denied access included.
bool KeyExists(const std::wstring& path) {
    rv::UniqueHkey key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

// The string value `name` (null: the default value) of `path`; false when absent.
bool ReadValue(const std::wstring& path, const wchar_t* name, std::wstring& value) {
    // Holds 520 characters, enough for the longest class name planted here (310) and its null. A
    // longer value makes RegGetValueW fail and so reads as absent.
    wchar_t buffer[MAX_PATH * 2] = {};
    DWORD bytes = sizeof buffer;
    // A value of a type other than REG_SZ fails here too. RegGetValueW ends the string with a null
    // even if the stored data has none, which the plain assignment below relies on.
    if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) != ERROR_SUCCESS)
        return false;
    // Assigned on success alone: after a false return the caller's string still holds what it held
    // before.
    value = buffer;
    return true;
}

// Makes the missing keys along the path as well. A failed ASSERT returns from this helper but not
// from its caller, so a caller that must stop wraps the call in ASSERT_NO_FATAL_FAILURE.
void WriteValue(const std::wstring& path, const wchar_t* name, const wchar_t* value) {
    rv::UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                             key.Put(), nullptr));
    // The size is in bytes and counts the null: "pngfile" gives (7 + 1) * 2 = 16. An empty string
    // still stores its null.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                            static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t))));
}

// A key under HKEY_CLASSES_ROOT that the test makes and removes again; the
// test needs it absent at first.
class TestKey {
public:
    // Looks the key up at construction, so the object must be made before the test or the server
    // writes the key. The lookup uses m_path, since `path` has been moved from by then.
    explicit TestKey(std::wstring path) : m_path(std::move(path)), m_wasThere(KeyExists(m_path)) {}
    // A copy would delete the key when the first of the two went away, while the test still needs
    // it.
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;
    ~TestKey() {
        // A key that was there before the test is not the test's to delete.
        if (m_wasThere) return;
        // The results are ignored because unregistering may have removed the key already.
        RegDeleteTreeW(HKEY_CLASSES_ROOT, m_path.c_str());
        RegDeleteKeyW(HKEY_CLASSES_ROOT, m_path.c_str());
    }
    bool WasThere() const { return m_wasThere; }

private:
    // Must stay declared before m_wasThere: members are initialised in this order, and m_wasThere
    // is worked out from m_path.
    std::wstring m_path;
    bool m_wasThere;
};

class Registration : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        s_ole.emplace();
        ASSERT_EQ(S_OK, s_ole->Result());
    }
    // Ends OLE with the suite instead of at process exit. ServerExports is a second suite on this
    // same class, so this pair of functions runs again for it.
    static void TearDownTestSuite() { s_ole.reset(); }

protected:
    void SetUp() override { ASSERT_TRUE(server) << "cannot load picture_server.dll"; }
    // Runs after a failed ASSERT in the test body too, and after the body's locals, TestKeys among
    // them, are destroyed. Tests that have unregistered already still pass, since unregistering
    // again must return S_OK.
    void TearDown() override { EXPECT_EQ(S_OK, server.Unregister()); }
    ServerDll server;
    ScratchFolder scratch;

private:
    static inline std::optional<rvtest::ScopedOleInitialization> s_ole;
};

TEST_F(Registration, RegisteringWritesTheClassProgIdsAndExtensions) {
    ASSERT_EQ(S_OK, server.Register());
    const std::wstring dll = rvtest::BesideExe(picture_server::kDllFile);
    const std::wstring progId = kProgId;
    const std::wstring independent = picture_server::kVersionIndependentProgId;
    // A null name means the key's default value. DefaultIcon is the DLL's path with ",0", the same
    // icon index that ExtractIconW is asked for below.
    const struct {
        std::wstring key;
        const wchar_t* name;
        std::wstring expected;
    } values[] = {
        {kClassKey, nullptr, picture_server::kUserTypeFull},
        {kClassKey + L"\\InprocServer32", nullptr, dll},
        {kClassKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {kClassKey + L"\\ProgID", nullptr, progId},
        {kClassKey + L"\\VersionIndependentProgID", nullptr, independent},
        {kClassKey + L"\\DefaultIcon", nullptr, dll + L",0"},
        {kClassKey + L"\\MiscStatus", nullptr, std::to_wstring(picture_server::kMiscStatus)},
        {kClassKey + L"\\Verb\\0", nullptr, L"&Open,0,2"},
        {kClassKey + L"\\Verb\\1", nullptr, L"&Reload from file,0,2"},
        {progId + L"\\CLSID", nullptr, kClsidPictureText},
        {independent + L"\\CLSID", nullptr, kClsidPictureText},
        {independent + L"\\CurVer", nullptr, progId},
    };
    for (const auto& v : values) {
        std::wstring found;
        ASSERT_TRUE(ReadValue(v.key, v.name, found)) << "missing: " << testing::PrintToString(v.key);
        // Case is ignored because the values include paths, whose letter case does not matter to
        // Windows.
        EXPECT_EQ(0, _wcsicmp(v.expected.c_str(), found.c_str())) << testing::PrintToString(v.key);
    }
    // Insertable is a marker: its presence is what counts, so there is no value to compare.
    EXPECT_TRUE(KeyExists(kClassKey + L"\\Insertable"));
    // DefaultIcon names an icon the DLL has.
    HICON icon = ExtractIconW(GetModuleHandleW(nullptr), dll.c_str(), 0);
    EXPECT_NE(nullptr, icon);
    if (icon) DestroyIcon(icon);
    EXPECT_TRUE(KeyExists(progId + L"\\Insertable"));

    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(kProgId, &clsid));
    EXPECT_TRUE(IsEqualCLSID(kClsidPicture, clsid));
    for (const wchar_t* extension : picture_server::kFileExtensions) {
        std::wstring found;
        ASSERT_TRUE(ReadValue(extension, nullptr, found)) << testing::PrintToString(std::wstring(extension));
        EXPECT_EQ(progId, found);
        // GetClassFile, as OleCreateFromFile uses it, finds the class from the extension.
        const std::wstring file = scratch.File((std::wstring(L"picture") + extension).c_str());
        // Every copy holds the same bitmap whatever its extension, so the content cannot account
        // for a difference between extensions.
        ASSERT_TRUE(CopyFileW(DataFile(L"quadrants.bmp").c_str(), file.c_str(), FALSE));
        // Cleared because it still holds the expected class from the lookup before, which would
        // hide a GetClassFile that set nothing.
        clsid = CLSID_NULL;
        EXPECT_EQ(S_OK, GetClassFile(file.c_str(), &clsid)) << testing::PrintToString(std::wstring(extension));
        EXPECT_TRUE(IsEqualCLSID(kClsidPicture, clsid));
    }
}

TEST_F(Registration, UnregisteringRemovesWhatRegisteringWrote) {
    // Must hold before registering: unregistering leaves other programs' entries in place, so a
    // mapping already there would fail the absence checks below.
    for (const wchar_t* extension : picture_server::kFileExtensions)
        ASSERT_FALSE(KeyExists(extension)) << "the prefix maps " << testing::PrintToString(std::wstring(extension));
    ASSERT_EQ(S_OK, server.Register());
    ASSERT_EQ(S_OK, server.Register());  // twice is the same as once
    ASSERT_EQ(S_OK, server.Unregister());

    for (const std::wstring& key : {kClassKey, std::wstring(kProgId), std::wstring(picture_server::kVersionIndependentProgId)})
        EXPECT_FALSE(KeyExists(key)) << testing::PrintToString(key);
    for (const wchar_t* extension : picture_server::kFileExtensions)
        EXPECT_FALSE(KeyExists(extension)) << testing::PrintToString(std::wstring(extension));
    CLSID clsid{};
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(kProgId, &clsid));
    const std::wstring file = scratch.File(L"picture.bmp");
    ASSERT_TRUE(CopyFileW(DataFile(L"quadrants.bmp").c_str(), file.c_str(), FALSE));
    EXPECT_EQ(MK_E_INVALIDEXTENSION, GetClassFile(file.c_str(), &clsid));
    // Unregistering what is not registered changes nothing and succeeds.
    EXPECT_EQ(S_OK, server.Unregister());
}

// An extension whose class belongs to another program keeps it, and the
// ProgID is offered beside it (OpenWithProgids); one without a class, or with
// the server's, gets the ProgID as its class. Unregistering takes away only
// what registering added, and gives back a class that an earlier version of
// the server replaced (keeping it in kPreviousClassValue).
TEST_F(Registration, AnExtensionsClassOfAnotherProgramStaysAndTheProgIdIsOffered) {
    const std::wstring ours = kProgId;
    // A class name longer than any fixed buffer would hold.
    const std::wstring longClass = L"Image.Gif." + std::wstring(300, L'x');
    struct Value {
        const wchar_t* subkey;  // under the extension's key; "" for the key itself
        const wchar_t* name;    // null: the default value
        std::wstring data;
    };
    // Each row is planted, registered over and unregistered. For .jpg, the class starts as the
    // ProgID with "jpegfile" kept aside; registering puts "jpegfile" back, drops the kept value
    // and offers the ProgID, and unregistering leaves just "jpegfile". For .jpeg nothing was kept,
    // so the last list is empty and the whole key must go.
    const struct {
        const char* what;
        const wchar_t* extension;
        std::vector<Value> before;
        std::wstring classRegistered;  // the extension's class once registered
        bool offered;                  // the ProgID under OpenWithProgids
        std::vector<Value> unregistered;
    } cases[] = {
        {"another program's class", L".png",
         {{L"", nullptr, L"pngfile"}, {L"", L"Content Type", L"image/png"}}, L"pngfile", true,
         {{L"", nullptr, L"pngfile"}, {L"", L"Content Type", L"image/png"}}},
        {"a content type and no class", L".bmp", {{L"", L"Content Type", L"image/bmp"}}, ours, false,
         {{L"", L"Content Type", L"image/bmp"}}},
        {"a long class and another program offered", L".gif",
         {{L"", nullptr, longClass}, {L"OpenWithProgids", L"Other.Viewer", L""}}, longClass, true,
         {{L"", nullptr, longClass}, {L"OpenWithProgids", L"Other.Viewer", L""}}},
        {"taken by an earlier registration", L".jpg",
         {{L"", nullptr, ours}, {L"", picture_server::kPreviousClassValue, L"jpegfile"}}, L"jpegfile", true,
         {{L"", nullptr, L"jpegfile"}}},
        {"the server's class already", L".jpeg", {{L"", nullptr, ours}}, ours, false, {}},
    };
    // Lives to the end of the test, so the planted keys go even when an ASSERT stops it early. The
    // pointers are needed because a TestKey cannot be copied or moved.
    std::vector<std::unique_ptr<TestKey>> keys;
    for (const auto& c : cases) {
        keys.push_back(std::make_unique<TestKey>(c.extension));
        ASSERT_FALSE(keys.back()->WasThere()) << c.what;
        for (const Value& v : c.before) {
            // The backslash is added for a non-empty subkey alone, giving ".gif" or
            // ".gif\OpenWithProgids" but not a path with a trailing backslash.
            ASSERT_NO_FATAL_FAILURE(WriteValue(std::wstring(c.extension) + (*v.subkey ? L"\\" : L"") + v.subkey,
                                               v.name, v.data.c_str()));
        }
    }

    ASSERT_EQ(S_OK, server.Register());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring extension = c.extension;
        std::wstring value;
        ASSERT_TRUE(ReadValue(extension, nullptr, value));
        EXPECT_EQ(c.classRegistered, value);
        EXPECT_FALSE(ReadValue(extension, picture_server::kPreviousClassValue, value));
        // The ProgID is the name of a value here, not its data, so only whether it can be read is
        // compared.
        EXPECT_EQ(c.offered, ReadValue(extension + L"\\OpenWithProgids", kProgId, value));
        // GetClassFile goes by the extension's class alone.
        const std::wstring file = scratch.File((L"picture" + extension).c_str());
        ASSERT_TRUE(CopyFileW(DataFile(L"quadrants.bmp").c_str(), file.c_str(), FALSE));
        CLSID clsid = CLSID_NULL;
        const HRESULT hr = GetClassFile(file.c_str(), &clsid);
        // Compares two truths: with the server's class the lookup must find the picture class;
        // with another's it may fail or name another class, but must not find this one.
        EXPECT_EQ(c.classRegistered == ours, SUCCEEDED(hr) && IsEqualCLSID(kClsidPicture, clsid));
    }

    ASSERT_EQ(S_OK, server.Unregister());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring extension = c.extension;
        std::wstring value;
        // .bmp keeps its key for the content type it had before, while .jpeg, with nothing left to
        // keep, must lose its key.
        EXPECT_EQ(!c.unregistered.empty(), KeyExists(extension));
        EXPECT_FALSE(ReadValue(extension + L"\\OpenWithProgids", kProgId, value));
        EXPECT_FALSE(ReadValue(extension, picture_server::kPreviousClassValue, value));
        for (const Value& v : c.unregistered) {
            const std::wstring key = extension + (*v.subkey ? L"\\" : L"") + v.subkey;
            ASSERT_TRUE(ReadValue(key, v.name, value)) << testing::PrintToString(key);
            EXPECT_EQ(v.data, value);
        }
        // An OpenWithProgids key that registering made goes when it is empty.
        const bool othersOffered = std::any_of(c.unregistered.begin(), c.unregistered.end(),
                                               [](const Value& v) { return *v.subkey != 0; });
        // OpenWithProgids is the one subkey the table uses, so a non-empty subkey stands for it.
        // Only .gif has one, for Other.Viewer.
        EXPECT_EQ(othersOffered, KeyExists(extension + L"\\OpenWithProgids"));
    }
}

// What became others' after registering stays theirs: an extension another
// class took over, a ProgID another class took.
TEST_F(Registration, WhatOthersTookAfterRegisteringIsLeftAlone) {
    // Both are made before Register so that they see the keys absent; they then remove what
    // Unregister is expected to leave behind.
    TestKey png(L".png"), progId(picture_server::kVersionIndependentProgId);
    ASSERT_FALSE(png.WasThere());
    ASSERT_EQ(S_OK, server.Register());
    std::wstring value;
    // Shows that the server had really taken .png; otherwise finding "pngfile" at the end would
    // prove nothing.
    ASSERT_TRUE(ReadValue(L".png", nullptr, value));
    EXPECT_EQ(std::wstring(kProgId), value);
    WriteValue(L".png", nullptr, L"pngfile");
    // Points the ProgID at a class other than the server's, so the key no longer counts as the
    // server's own when it unregisters.
    WriteValue(std::wstring(picture_server::kVersionIndependentProgId) + L"\\CLSID", nullptr,
               L"{00000000-0000-0000-0000-000000000001}");
    ASSERT_EQ(S_OK, server.Unregister());

    ASSERT_TRUE(ReadValue(L".png", nullptr, value));
    EXPECT_EQ(L"pngfile", value);
    EXPECT_TRUE(KeyExists(picture_server::kVersionIndependentProgId));
}

// regsvr32 as a user runs it: `wine regsvr32 picture_server.dll`.
TEST_F(Registration, Regsvr32RegistersAndUnregisters) {
    const std::wstring dll = rvtest::BesideExe(picture_server::kDllFile);
    // The order matters: the second step undoes the first. /s keeps regsvr32 from showing a
    // message box that would wait for a click.
    const struct {
        const wchar_t* options;
        bool registered;
    } steps[] = {{L"/s", true}, {L"/u /s", false}};
    for (const auto& step : steps) {
        // Not const, because CreateProcessW may write into the command line it is given. The
        // quotes keep a path with spaces in one piece.
        std::wstring command = std::wstring(L"regsvr32.exe ") + step.options + L" \"" + dll + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &process));
        // Waits a minute at most. If the process is still running then, its exit code reads as
        // STILL_ACTIVE (259) and the check for 0 fails.
        WaitForSingleObject(process.hProcess, 60000);
        // Starts as a failure, so that a GetExitCodeProcess that fails is not taken for success.
        DWORD exitCode = 1;
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        EXPECT_EQ(0u, exitCode) << testing::PrintToString(command);
        CLSID clsid{};
        EXPECT_EQ(step.registered, SUCCEEDED(CLSIDFromProgID(kProgId, &clsid))) << testing::PrintToString(command);
    }
}

using ServerExports = Registration;

TEST_F(ServerExports, TheClassObjectMakesPicturesAndTheModuleUnloadsWhenNoneIsLeft) {
    // Adds no reference to the module; the fixture's `server` keeps it loaded while the exports
    // are called.
    HMODULE module = GetModuleHandleW(picture_server::kDllFile);
    ASSERT_NE(nullptr, module);
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
    auto getClassObject = rv::ModuleFunction<GetClassObject>(module, "DllGetClassObject");
    auto canUnloadNow = rv::ModuleFunction<CanUnloadNow>(module, "DllCanUnloadNow");
    ASSERT_TRUE(getClassObject && canUnloadNow);

    // The starting point: the fixture's own hold on the DLL must not count as a use of it.
    EXPECT_EQ(S_OK, canUnloadNow());
    void* none = nullptr;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(CLSID_NULL, IID_IClassFactory, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(E_POINTER, getClassObject(kClsidPicture, IID_IClassFactory, nullptr));

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, getClassObject(kClsidPicture, IID_PPV_ARGS(&factory)));
    EXPECT_EQ(S_FALSE, canUnloadNow());
    // The factory itself serves as the outer object, since any non-null one must be refused. This
    // is a second reference to the factory, so both are released below before the object is tested
    // alone.
    ComPtr<IUnknown> outer;
    ComPtr<IUnknown> aggregated;
    ASSERT_EQ(S_OK, factory.As(&outer));
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer.Get(), IID_PPV_ARGS(&aggregated)));
    EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_IOleObject, nullptr));
    ComPtr<IOleObject> object;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_PPV_ARGS(&object)));
    outer.Reset();
    factory.Reset();
    // With the factory gone, the object by itself must keep the module in use.
    EXPECT_EQ(S_FALSE, canUnloadNow());
    // An object with a cache entry and every kind of sink still goes away whole.
    ComPtr<IOleCache> cache;
    ASSERT_EQ(S_OK, object.As(&cache));
    FORMATETC format = PictureFormat(CF_DIB);
    DWORD connection = 0;
    ASSERT_EQ(S_OK, cache->Cache(&format, ADVF_PRIMEFIRST, &connection));
    // This interface is a reference to the object as well; left held, it would keep the object
    // alive past the Reset below.
    cache.Reset();
    object.Reset();
    EXPECT_EQ(S_OK, canUnloadNow());

    // A lock keeps the module without any reference.
    ASSERT_EQ(S_OK, getClassObject(kClsidPicture, IID_PPV_ARGS(&factory)));
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    factory.Reset();
    EXPECT_EQ(S_FALSE, canUnloadNow());
    // Unlocks through a newly obtained factory, so the lock has to be counted for the module and
    // not for one factory object.
    ASSERT_EQ(S_OK, getClassObject(kClsidPicture, IID_PPV_ARGS(&factory)));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    factory.Reset();
    EXPECT_EQ(S_OK, canUnloadNow());
}

// Kernel handles of the process, counted by the values the kernel accepts.
int OpenHandles() {
    int count = 0;
    // Handle values are multiples of four, so this tries the 16383 values from 4 to 0xFFFC.
    // GetHandleInformation fails for those that are not open; handles above the range are not
    // counted.
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

// COM loads and unloads an in-process server as often as it likes. (Runs
// after the suites above have let the server go.)
TEST(ServerLoading, LoadingAndUnloadingLeavesNoHandleBehind) {
    const std::wstring dll = rvtest::BesideExe(picture_server::kDllFile);
    ASSERT_EQ(nullptr, GetModuleHandleW(dll.c_str())) << "the server is still loaded";
    const int before = OpenHandles();
    // A handle left behind by every load would show as ten more at the end. The holder goes out of
    // scope each turn, so each load starts with the module released.
    for (int i = 0; i < 10; ++i) {
        rv::UniqueModule module(LoadLibraryW(dll.c_str()));
        ASSERT_TRUE(module);
    }
    EXPECT_EQ(before, OpenHandles());
}

}  // namespace
