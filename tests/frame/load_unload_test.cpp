// Loading and unloading the module many times in one process: each load makes
// its own job and heap, each unload removes them, whatever is still held, and
// nothing of the process grows from cycle to cycle.
#include <algorithm>
#include <array>
#include <string>

#include "support/test_support.h"

namespace {

using Microsoft::WRL::ComPtr;
using rvhost::ExtensionModule;

constexpr int kCycles = 50;
constexpr int kWarmUpCycles = 5;

// Open kernel handles of this process, counted one by one: handle values are
// multiples of 4, and a small process uses only low ones. Serves where the
// system's own count is not kept (Wine answers GetProcessHandleCount with 0).
DWORD ProbeKernelHandles() {
    constexpr ULONG_PTR kLastProbed = 0x10000;
    DWORD count = 0;
    for (ULONG_PTR value = 4; value < kLastProbed; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

// What the process holds of the system: kernel handles, GDI and USER objects.
struct ProcessResources {
    DWORD kernel = 0;
    DWORD probedKernel = 0;
    DWORD gdi = 0;
    DWORD user = 0;
};

ProcessResources Resources() {
    ProcessResources r;
    GetProcessHandleCount(GetCurrentProcess(), &r.kernel);
    r.probedKernel = ProbeKernelHandles();
    r.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    r.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    return r;
}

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
void UseObject(rv::IRvXObject* object) {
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
    ProcessResources warm;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        const LONG everBefore = rvtest::Counts().heapsEverCreated;
        ASSERT_NO_FATAL_FAILURE(RunCycle(m_baseline));
        EXPECT_EQ(everBefore + 1, rvtest::Counts().heapsEverCreated);
        if (cycle + 1 == kWarmUpCycles) warm = Resources();
    }
    EXPECT_EQ(m_baseline.heapsEverCreated + kCycles, rvtest::Counts().heapsEverCreated);

    const ProcessResources end = Resources();
    RecordProperty("kernelHandles", std::to_string(warm.kernel) + " -> " + std::to_string(end.kernel));
    RecordProperty("probedKernelHandles",
                   std::to_string(warm.probedKernel) + " -> " + std::to_string(end.probedKernel));
    RecordProperty("gdiObjects", std::to_string(warm.gdi) + " -> " + std::to_string(end.gdi));
    RecordProperty("userObjects", std::to_string(warm.user) + " -> " + std::to_string(end.user));
    EXPECT_LE(end.kernel, warm.kernel) << "kernel handles grew";
    EXPECT_NE(0u, warm.probedKernel) << "the probe sees no handle at all";
    EXPECT_LE(end.probedKernel, warm.probedKernel) << "kernel handles grew";
    EXPECT_LE(end.gdi, warm.gdi) << "GDI objects grew";
    EXPECT_LE(end.user, warm.user) << "USER objects grew";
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

// The ribbon bitmaps a host was handed stay valid while the module is loaded
// and are destroyed with it, so cycles leave no GDI object behind.
TEST_F(LoadUnload, RibbonBitmapsGoWithTheModule) {
    rv::UniqueModule resources(LoadLibraryW(rvtest::BesideExe(rvtest::kResourceFile).c_str()));
    ASSERT_TRUE(resources);
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        ExtensionModule module;
        ASSERT_NO_FATAL_FAILURE(LoadFresh(module, m_baseline));
        HGDIOBJ bitmaps[2] = {};
        {
            auto object = module.NewObject();
            ASSERT_TRUE(object);
            ASSERT_EQ(S_OK, object->SetOption(7, reinterpret_cast<INT_PTR>(resources.Get())));
            INT_PTR small = 0, large = 0;
            ASSERT_EQ(S_OK, object->GetOption(38, &small));
            ASSERT_EQ(S_OK, object->GetOption(39, &large));
            bitmaps[0] = reinterpret_cast<HGDIOBJ>(small);
            bitmaps[1] = reinterpret_cast<HGDIOBJ>(large);
        }
        for (HGDIOBJ bitmap : bitmaps) EXPECT_EQ(DWORD(OBJ_BITMAP), GetObjectType(bitmap)) << "valid after release";
        UnloadAndCheck(module, m_baseline);
        for (HGDIOBJ bitmap : bitmaps) EXPECT_EQ(0u, GetObjectType(bitmap)) << "destroyed with the module";
    }
}

}  // namespace
