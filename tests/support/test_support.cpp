#include "support/test_support.h"

namespace rvtest {

std::wstring BesideExe(const wchar_t* file) {
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // Keeps the trailing separator. With no separator, npos + 1 wraps to 0 and the whole path is
    // erased, leaving just the file name.
    folder.erase(folder.find_last_of(L"\\/") + 1);
    return folder + file;
}

bool HasDisplay() {
    static const bool has = [] {
        HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        if (!probe) return false;
        DestroyWindow(probe);
        return true;
    }();
    return has;
}

std::string HexBytes(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

ULONG References(IUnknown* p) {
    const ULONG up = p->AddRef();
    const ULONG down = p->Release();
    EXPECT_EQ(up, down + 1) << "AddRef and Release disagree";
    return down;
}

UtilTestCounts Counts() {
    UtilTestCounts counts{};
    UtilTestGetCounts(&counts);
    return counts;
}

namespace {
rvhost::ExtensionModule* g_module = nullptr;
}

void ModuleTest::SetUpTestSuite() {
    g_module = new rvhost::ExtensionModule();
    ASSERT_TRUE(g_module->Load(BesideExe(kModuleFile).c_str())) << "cannot load the module";
}

void ModuleTest::TearDownTestSuite() {
    delete g_module;
    g_module = nullptr;
}

void ModuleTest::TearDown() {
    // A failed load leaves a non-null object, hence the separate Loaded() check.
    if (g_module && g_module->Loaded()) {
        EXPECT_EQ(S_OK, g_module->CanUnloadNow()) << "references left behind";
    }
}

rvhost::ExtensionModule& ModuleTest::Module() { return *g_module; }

}  // namespace rvtest
