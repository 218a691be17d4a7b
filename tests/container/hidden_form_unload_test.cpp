// The hidden form through the module as a host loads it: made on first need
// (a container for the project's caption), given back when the module is
// unloaded, cycle after cycle, with nothing left behind.
#include <string>

#include "support/test_support.h"

namespace {

using Microsoft::WRL::ComPtr;
using rvhost::ExtensionModule;

constexpr int kCycles = 20;

BOOL CALLBACK CountHiddenForm(HWND window, LPARAM found) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (std::wstring(name) == L"TForm1") ++*reinterpret_cast<int*>(found);
    return TRUE;
}

// Windows of this thread whose class is the hidden form's.
int HiddenForms() {
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountHiddenForm, reinterpret_cast<LPARAM>(&count));
    return count;
}

TEST(HiddenFormUnload, TheFormIsMadeOnFirstNeedAndGoesWithTheModule) {
    RVTEST_SKIP_WITHOUT_DISPLAY();
    const UtilTestCounts baseline = rvtest::Counts();
    ASSERT_EQ(0, HiddenForms());
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        ExtensionModule module;
        ASSERT_TRUE(module.Load(rvtest::BesideExe(rvtest::kModuleFile).c_str()));
        {
            ComPtr<rv::IRvXObject> object = module.NewObject();
            ASSERT_TRUE(object);
            EXPECT_EQ(0, HiddenForms()) << "made before it was needed";
            rv::Bstr option(L"ProjectPath"), path(L"C:\\Reports\\sales.rvp");
            EXPECT_EQ(S_OK, object->SetOptionString(option.Get(), path.Get()));
            EXPECT_EQ(1, HiddenForms());
        }
        EXPECT_EQ(S_OK, module.CanUnloadNow());
        module.Unload();
        EXPECT_EQ(nullptr, GetModuleHandleW(rvtest::kModuleFile));
        EXPECT_EQ(0, HiddenForms()) << "the form outlived the module";
        const UtilTestCounts after = rvtest::Counts();
        EXPECT_EQ(baseline.liveHeaps, after.liveHeaps);
        EXPECT_EQ(baseline.liveBlocks, after.liveBlocks);
    }
}

}  // namespace
