// Loading and unloading the module many times in one process: each load makes
// its own job and heap, each unload removes them, whatever is still held, and
// nothing of the process grows from cycle to cycle.
#include <zadi20.h>

#include <algorithm>
#include <array>
#include <string>

#include "object/report_object.h"
#include "support/process_resources.h"
#include "support/test_support.h"

namespace {

using Microsoft::WRL::ComPtr;
using rvhost::ExtensionModule;

constexpr int kCycles = 50;
constexpr int kWarmUpCycles = 5;

bool ModuleMapped() { return GetModuleHandleW(rvtest::kModuleFile) != nullptr; }

// Loads the module and checks that it made one job and one new heap.
void LoadFresh(ExtensionModule& module, const UtilTestCounts& baseline) {
    const UtilTestCounts before = rvtest::Counts();
    ASSERT_TRUE(module.Load(rvtest::BesideExe(rvtest::kModuleFile).c_str())) << "cannot load the module";
    const UtilTestCounts loaded = rvtest::Counts();
    EXPECT_EQ(baseline.openJobs + 1, loaded.openJobs);
    EXPECT_EQ(baseline.liveHeaps + 1, loaded.liveHeaps);
    EXPECT_EQ(before.heapsEverCreated + 1, loaded.heapsEverCreated) << "no new heap for this load";
    EXPECT_EQ(S_OK, module.CanUnloadNow()) << "a fresh load starts with no reference";
}

// Unloads the module and checks that its job and heap went with it.
void UnloadAndCheck(ExtensionModule& module, const UtilTestCounts& baseline) {
    module.Unload();
    EXPECT_FALSE(ModuleMapped()) << "the module stayed mapped";
    const UtilTestCounts after = rvtest::Counts();
    EXPECT_EQ(baseline.openJobs, after.openJobs) << "the job was not closed";
    EXPECT_EQ(baseline.liveHeaps, after.liveHeaps) << "the heap was not deleted";
    EXPECT_EQ(baseline.liveBlocks, after.liveBlocks) << "blocks outlived the heap";
}

// A little of what a host does with a new object.
// The host's resource module, loaded once for the whole program as a host
// keeps it: icons loaded shared from it live as long as it does.
HMODULE HostResources() {
    static const HMODULE resources = LoadLibraryW(rvtest::BesideExe(rvtest::kResourceFile).c_str());
    return resources;
}

void UseObject(rv::IRvXObject* object) {
    ASSERT_NE(nullptr, HostResources());
    EXPECT_EQ(S_OK, object->SetOption(rv::RvOption::ResourceModule, reinterpret_cast<INT_PTR>(HostResources())));
    HICON icon = nullptr;
    EXPECT_EQ(S_OK, object->GetIcon(&icon));
    EXPECT_NE(nullptr, icon);
    rv::Bstr descr;
    EXPECT_EQ(S_OK, object->GetDescr(descr.Put()));
    EXPECT_NE(0u, descr.Length());
    rv::Bstr name;
    EXPECT_EQ(S_OK, object->GetName(name.Put()));
    EXPECT_STREQ(L"OLECONT", name.Get());
    ComPtr<rv::IRvXObject> copy;
    EXPECT_EQ(S_OK, object->Clone(&copy));
    ASSERT_TRUE(copy);
    rv::Bstr copyName;
    EXPECT_EQ(S_OK, copy->GetName(copyName.Put()));
    EXPECT_STREQ(L"OLECONT", copyName.Get());
}

// One cycle as the host runs it: load, enumerate one object, use it, release
// everything, ask, unload.
void RunCycle(const UtilTestCounts& baseline) {
    ExtensionModule module;
    ASSERT_NO_FATAL_FAILURE(LoadFresh(module, baseline));
    {
        auto enumerator = module.Enumerator();
        ASSERT_TRUE(enumerator);
        ComPtr<rv::IRvXObject> object;
        INT32 done = 0;
        ASSERT_EQ(S_OK, enumerator->Next(1, &object, &done));
        ASSERT_EQ(1, done);
        ASSERT_TRUE(object);
        UseObject(object.Get());
        EXPECT_EQ(S_FALSE, module.CanUnloadNow());
    }
    EXPECT_EQ(S_OK, module.CanUnloadNow());
    UnloadAndCheck(module, baseline);
}

class LoadUnload : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ModuleMapped()) << "the module is loaded before the test";
        m_baseline = rvtest::Counts();
    }
    UtilTestCounts m_baseline{};
};

TEST_F(LoadUnload, EveryCycleMakesAndRemovesItsJobAndHeap) {
    rvtest::ProcessResources warm;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        const LONG everBefore = rvtest::Counts().heapsEverCreated;
        ASSERT_NO_FATAL_FAILURE(RunCycle(m_baseline));
        EXPECT_EQ(everBefore + 1, rvtest::Counts().heapsEverCreated);
        if (cycle + 1 == kWarmUpCycles) warm = rvtest::ProbeProcessResources();
    }
    EXPECT_EQ(m_baseline.heapsEverCreated + kCycles, rvtest::Counts().heapsEverCreated);

    const rvtest::ProcessResources end = rvtest::ProbeProcessResources();
    RecordProperty("kernelHandles", std::to_string(warm.kernel) + " -> " + std::to_string(end.kernel));
    RecordProperty("gdiObjects", std::to_string(warm.gdi) + " -> " + std::to_string(end.gdi));
    RecordProperty("threadWindows", std::to_string(warm.windows) + " -> " + std::to_string(end.windows));
    EXPECT_LE(end.kernel, warm.kernel) << "kernel handles grew";
    EXPECT_LE(end.gdi, warm.gdi) << "GDI objects grew";
    EXPECT_LE(end.windows, warm.windows) << "windows of the thread grew";
}

// The probes behind the growth checks see one more of what they count.
TEST(ProcessProbes, SeeOneMoreOfWhatTheyCount) {
    RVTEST_SKIP_WITHOUT_DISPLAY();
    const rvtest::ProcessResources before = rvtest::ProbeProcessResources();
    EXPECT_NE(0u, before.kernel) << "the probe sees no handle at all";
    EXPECT_NE(0u, before.gdi) << "the probe sees no GDI object, not even the stock ones";

    rv::UniqueHandleObject event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    rv::UniqueBitmap bitmap(CreateBitmap(4, 4, 1, 32, nullptr));
    HWND window = CreateWindowExW(0, L"STATIC", L"probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND messageOnly = CreateWindowExW(0, L"STATIC", L"probe", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(event && bitmap && window && messageOnly);
    const rvtest::ProcessResources held = rvtest::ProbeProcessResources();
    DestroyWindow(window);
    DestroyWindow(messageOnly);
    event.Reset();
    bitmap.Reset();
    const rvtest::ProcessResources after = rvtest::ProbeProcessResources();

    EXPECT_EQ(before.kernel + 1, held.kernel);
    EXPECT_EQ(before.gdi + 1, held.gdi);
    EXPECT_EQ(before.windows + 2, held.windows);
    EXPECT_EQ(before.kernel, after.kernel);
    EXPECT_EQ(before.gdi, after.gdi);
    EXPECT_EQ(before.windows, after.windows);
}

// What start-up hands the utility and controls libraries: the job and heap
// names, the job's flags, the heap's 384, and one version request with 1.
TEST_F(LoadUnload, StartupHandsTheLibrariesTheirValues) {
    INT32 request = 0;
    const LONG versionCallsBefore = CtlTestVersionCalls(nullptr);

    ExtensionModule module;
    ASSERT_NO_FATAL_FAILURE(LoadFresh(module, m_baseline));
    UtilTestLatestOpen latest{};
    UtilTestGetLatestOpen(&latest);
    EXPECT_STREQ(L"nvrv20oc.rvx", latest.jobName);
    EXPECT_EQ(0u, latest.jobFlags);
    EXPECT_STREQ(L"nvRVOCHeap", latest.heapName);
    EXPECT_EQ(384u, latest.heapValue);
    EXPECT_TRUE(latest.heapInLatestJob) << "the heap was not made in the module's job";
    EXPECT_EQ(versionCallsBefore + 1, CtlTestVersionCalls(&request));
    EXPECT_EQ(1, request);

    // Using the module asks neither again; unloading neither.
    UseObject(module.NewObject().Get());
    UnloadAndCheck(module, m_baseline);
    EXPECT_EQ(versionCallsBefore + 1, CtlTestVersionCalls(nullptr));
}

// One reference on each object a host holds while it enumerates.
enum Held { kFactory, kExtension, kEnumerator, kObject, kHeldCount };
using HeldReferences = std::array<ComPtr<IUnknown>, kHeldCount>;

void HoldOneOfEach(const ExtensionModule& module, HeldReferences& refs) {
    auto factory = module.Factory();
    ASSERT_TRUE(factory);
    ComPtr<rv::IRvXInterface> extension;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, __uuidof(rv::IRvXInterface), &extension));
    ComPtr<rv::IRvXEnumObjects> enumerator;
    ASSERT_EQ(S_OK, extension.As(&enumerator));
    ASSERT_TRUE(enumerator);
    ComPtr<rv::IRvXObject> object;
    INT32 done = 0;
    ASSERT_EQ(S_OK, enumerator->Next(1, &object, &done));
    ASSERT_TRUE(object);
    refs[kFactory] = factory;
    refs[kExtension] = extension;
    refs[kEnumerator] = enumerator;
    refs[kObject] = object;
}

// The four references a host holds, released in every order before unloading.
TEST_F(LoadUnload, ReleaseInAnyOrderThenUnload) {
    static const char* const kNames[] = {"factory", "extension", "enumerator", "object"};
    std::array<int, kHeldCount> order = {kFactory, kExtension, kEnumerator, kObject};
    do {
        std::string description;
        for (int held : order) description += std::string(kNames[held]) + " ";
        SCOPED_TRACE(description);

        ExtensionModule module;
        ASSERT_NO_FATAL_FAILURE(LoadFresh(module, m_baseline));
        HeldReferences refs;
        ASSERT_NO_FATAL_FAILURE(HoldOneOfEach(module, refs));
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(S_FALSE, module.CanUnloadNow());
            refs[order[i]].Reset();
        }
        EXPECT_EQ(S_OK, module.CanUnloadNow());
        UnloadAndCheck(module, m_baseline);
    } while (std::next_permutation(order.begin(), order.end()));
}

// A host that unloads while it still holds references is at fault: those
// references are never touched again. The unload itself must hold, and the
// next load must start afresh.
TEST_F(LoadUnload, UnloadWithReferencesStillHeld) {
    struct Case {
        const char* name;
        std::array<bool, kHeldCount> abandoned;  // by Held
    };
    const Case cases[] = {
        {"factory", {true, false, false, false}},       {"extension", {false, true, false, false}},
        {"enumerator", {false, false, true, false}},    {"report object", {false, false, false, true}},
        {"everything", {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ExtensionModule module;
            ASSERT_NO_FATAL_FAILURE(LoadFresh(module, m_baseline));
            HeldReferences refs;
            ASSERT_NO_FATAL_FAILURE(HoldOneOfEach(module, refs));
            UseObject(static_cast<rv::IRvXObject*>(refs[kObject].Get()));

            // What the host keeps is abandoned, not released: after the unload
            // its code and memory are gone.
            for (int held = 0; held < kHeldCount; ++held) {
                if (c.abandoned[held]) (void)refs[held].Detach();
                refs[held].Reset();
            }
            EXPECT_EQ(S_FALSE, module.CanUnloadNow());
            UnloadAndCheck(module, m_baseline);
        }
        // The next load has a new heap and a counter that starts at nothing.
        ASSERT_NO_FATAL_FAILURE(RunCycle(m_baseline));
    }
}

// Loads that overlap start the module once; only the last unload shuts it down.
TEST_F(LoadUnload, OverlappingLoadsShareOneStart) {
    ExtensionModule first;
    ASSERT_NO_FATAL_FAILURE(LoadFresh(first, m_baseline));
    ExtensionModule second;
    ASSERT_TRUE(second.Load(rvtest::BesideExe(rvtest::kModuleFile).c_str()));
    EXPECT_EQ(first.Handle(), second.Handle());
    EXPECT_EQ(m_baseline.openJobs + 1, rvtest::Counts().openJobs);
    EXPECT_EQ(m_baseline.heapsEverCreated + 1, rvtest::Counts().heapsEverCreated);

    auto object = second.NewObject();
    ASSERT_TRUE(object);
    EXPECT_EQ(S_FALSE, first.CanUnloadNow()) << "both loads see one counter";
    first.Unload();
    EXPECT_TRUE(ModuleMapped());
    EXPECT_EQ(m_baseline.liveHeaps + 1, rvtest::Counts().liveHeaps);
    UseObject(object.Get());
    object.Reset();
    EXPECT_EQ(S_OK, second.CanUnloadNow());
    UnloadAndCheck(second, m_baseline);
}

// The ribbon bitmaps a host was handed stay valid after the module is unloaded,
// since a host may still show them: each load costs at most the two bitmaps
// the host asked for, and nothing else of GDI.
TEST_F(LoadUnload, RibbonBitmapsOutliveAnIdleUnload) {
    ASSERT_NE(nullptr, HostResources());
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        const DWORD gdiBefore = rvtest::ProbeGdiObjects();
        ExtensionModule module;
        ASSERT_NO_FATAL_FAILURE(LoadFresh(module, m_baseline));
        HGDIOBJ bitmaps[2] = {};
        {
            auto object = module.NewObject();
            ASSERT_TRUE(object);
            ASSERT_EQ(S_OK,
                      object->SetOption(rv::RvOption::ResourceModule, reinterpret_cast<INT_PTR>(HostResources())));
            INT_PTR small = 0, large = 0;
            ASSERT_EQ(S_OK, object->GetOption(rv::RvOption::RibbonSmallBitmap, &small));
            ASSERT_EQ(S_OK, object->GetOption(rv::RvOption::RibbonLargeBitmap, &large));
            bitmaps[0] = reinterpret_cast<HGDIOBJ>(small);
            bitmaps[1] = reinterpret_cast<HGDIOBJ>(large);
        }
        UnloadAndCheck(module, m_baseline);
        for (HGDIOBJ bitmap : bitmaps) EXPECT_EQ(DWORD(OBJ_BITMAP), GetObjectType(bitmap)) << "valid after unload";
        EXPECT_EQ(gdiBefore + 2, rvtest::ProbeGdiObjects());
        // The host, which owns them now, lets them go.
        for (HGDIOBJ bitmap : bitmaps) DeleteObject(bitmap);
        EXPECT_EQ(gdiBefore, rvtest::ProbeGdiObjects());
    }
}

}  // namespace
