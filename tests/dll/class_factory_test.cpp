// The module's two exports as a host calls them: DllGetClassObject, the class
// factory it hands out, and DllCanUnloadNow's answer.
#include "dll/module_exports_support.h"

#include <vector>

#include "support/release_probe_sink.h"

namespace {

using namespace frametest;

class ClassObject : public rvtest::ModuleTest {};

TEST_F(ClassObject, OtherClassIdsFailWithNullOut) {
    const CLSID* const classIds[] = {&GUID_NULL, &kNeighbourClassId, &__uuidof(rv::IRvXInterface),
                                     &CLSID_StdGlobalInterfaceTable};
    for (const CLSID* clsid : classIds) {
        for (const IID* iid : {&IID_IClassFactory, &IID_IUnknown}) {
            SCOPED_TRACE(testing::Message() << "class " << Name(*clsid) << ", interface " << Name(*iid));
            const LONG blocks = LiveBlocks();
            void* raw = Sentinel<void>();
            const HRESULT hr = Module().GetClassObject(clsid, iid, &raw);
            auto held = Own(static_cast<IUnknown*>(raw));
            EXPECT_EQ(E_FAIL, hr);
            EXPECT_EQ(nullptr, raw);
            EXPECT_EQ(S_OK, Module().CanUnloadNow());
            EXPECT_EQ(blocks, LiveBlocks()) << "something was created";
        }
    }
}

TEST_F(ClassObject, UnknownIsTheClassFactoryPointer) {
    void* raw = Sentinel<void>();
    ASSERT_EQ(S_OK, Module().GetClassObject(&rv::CLSID_OleContainerModule, &IID_IUnknown, &raw));
    auto unknown = Own(static_cast<IUnknown*>(raw));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(1u, References(unknown.Get()));

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, unknown.As(&factory));
    ASSERT_TRUE(factory);
    EXPECT_EQ(static_cast<IUnknown*>(factory.Get()), unknown.Get());
    EXPECT_EQ(2u, References(unknown.Get()));

    // The pointer handed out for IUnknown works as the factory.
    ComPtr<IRvXInterface> extension;
    auto* asFactory = static_cast<IClassFactory*>(raw);
    EXPECT_EQ(S_OK, asFactory->CreateInstance(nullptr, __uuidof(rv::IRvXInterface), &extension));
    EXPECT_TRUE(extension);
}

TEST_F(ClassObject, EveryCallMakesANewFactory) {
    auto first = Module().Factory();
    auto second = Module().Factory();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(1u, References(first.Get()));
    EXPECT_EQ(1u, References(second.Get()));
    first.Reset();
    // The second one lives on by itself.
    ComPtr<IRvXInterface> extension;
    EXPECT_EQ(S_OK, second->CreateInstance(nullptr, __uuidof(rv::IRvXInterface), &extension));
}

TEST_F(ClassObject, OtherInterfacesRefusedWithNothingLeft) {
    const IID* const refused[] = {&__uuidof(rv::IRvXInterface), &__uuidof(rv::IRvXEnumObjects), &__uuidof(rv::IRvXObject)};
    auto check = [&](const IID* iid) {
        SCOPED_TRACE(testing::Message() << "interface " << Name(*iid));
        const LONG blocks = LiveBlocks();
        void* raw = Sentinel<void>();
        const HRESULT hr = Module().GetClassObject(&rv::CLSID_OleContainerModule, iid, &raw);
        auto held = Own(static_cast<IUnknown*>(raw));
        EXPECT_EQ(E_NOINTERFACE, hr);
        EXPECT_EQ(nullptr, raw);
        EXPECT_EQ(S_OK, Module().CanUnloadNow());
        EXPECT_EQ(blocks, LiveBlocks()) << "the refused factory was not destroyed";
    };
    for (const IID* iid : refused) check(iid);
    for (const IID* iid : kForeignInterfaces) check(iid);
}

TEST_F(ClassObject, NullArgumentsGetEPointer) {
    struct Case {
        const char* name;
        bool clsid, iid, out;
    };
    const Case cases[] = {
        {"null out", true, true, false},       {"null class id", false, true, true},
        {"null interface id", true, false, true}, {"all null", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LONG blocks = LiveBlocks();
        void* raw = Sentinel<void>();
        const HRESULT hr = Module().GetClassObject(c.clsid ? &rv::CLSID_OleContainerModule : nullptr,
                                                   c.iid ? &IID_IClassFactory : nullptr, c.out ? &raw : nullptr);
        auto held = Own(static_cast<IUnknown*>(raw));
        EXPECT_EQ(E_POINTER, hr);
        if (c.out) {
            EXPECT_EQ(nullptr, raw);
        }
        EXPECT_EQ(S_OK, Module().CanUnloadNow());
        EXPECT_EQ(blocks, LiveBlocks());
    }
}

class ClassFactory : public rvtest::ModuleTest {};

TEST_F(ClassFactory, QueryInterface) {
    auto factory = Module().Factory();
    ASSERT_TRUE(factory);
    ExpectAnswersItself(factory.Get(), {&IID_IUnknown, &IID_IClassFactory});
    ExpectRefuses(factory.Get(), {&__uuidof(rv::IRvXInterface), &__uuidof(rv::IRvXEnumObjects)});
}

TEST_F(ClassFactory, CreateInstance) {
    struct Case {
        bool outer;
        const IID* iid;
        HRESULT expected;
    };
    const Case cases[] = {
        {false, &__uuidof(rv::IRvXInterface), S_OK},
        {false, &IID_IUnknown, E_NOINTERFACE},
        {false, &__uuidof(rv::IRvXEnumObjects), E_NOINTERFACE},
        {false, &__uuidof(rv::IRvXObject), E_NOINTERFACE},
        {false, &IID_IClassFactory, E_NOINTERFACE},
        {false, &IID_IDispatch, E_NOINTERFACE},
        {true, &__uuidof(rv::IRvXInterface), CLASS_E_NOAGGREGATION},
        {true, &__uuidof(rv::IRvXEnumObjects), CLASS_E_NOAGGREGATION},
        {true, &IID_IDispatch, CLASS_E_NOAGGREGATION},
        {true, &IID_IUnknown, E_NOINTERFACE},
    };
    auto factory = Module().Factory();
    ASSERT_TRUE(factory);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.outer ? "with" : "without") << " outer, interface "
                                        << Name(*c.iid));
        OuterUnknown outer;
        const LONG blocks = LiveBlocks();
        void* raw = Sentinel<void>();
        const HRESULT hr = factory->CreateInstance(c.outer ? &outer : nullptr, *c.iid, &raw);
        auto held = Own(static_cast<IUnknown*>(raw));
        EXPECT_EQ(c.expected, hr);
        EXPECT_EQ(1, outer.References()) << "the outer object was kept";
        if (c.expected == S_OK) {
            ASSERT_TRUE(held);
            EXPECT_EQ(1u, References(held.Get()));
            EXPECT_EQ(held.Get(), Identity(held.Get()));
        } else {
            EXPECT_EQ(nullptr, raw);
            EXPECT_EQ(blocks, LiveBlocks()) << "the refused object was not destroyed";
        }
    }
    // The factory keeps no reference to what it made.
    EXPECT_EQ(1u, References(factory.Get()));
}

TEST_F(ClassFactory, EveryInstanceIsNew) {
    auto factory = Module().Factory();
    ASSERT_TRUE(factory);
    ComPtr<IRvXInterface> first, second;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, __uuidof(rv::IRvXInterface), &first));
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, __uuidof(rv::IRvXInterface), &second));
    EXPECT_NE(first.Get(), second.Get());
    // The extension lives on without its factory.
    factory.Reset();
    EXPECT_EQ(S_FALSE, Module().CanUnloadNow());
    ComPtr<IRvXEnumObjects> enumerator;
    EXPECT_EQ(S_OK, first.As(&enumerator));
    EXPECT_TRUE(enumerator);
}

// A lock keeps the module loaded after every reference is gone, until it is
// taken back, through any factory; locks are counted.
TEST_F(ClassFactory, LockServerKeepsTheModuleLoadedUntilUnlocked) {
    {
        auto factory = Module().Factory();
        ASSERT_TRUE(factory);
        EXPECT_EQ(S_OK, factory->LockServer(TRUE));
        EXPECT_EQ(S_OK, factory->LockServer(TRUE));
        EXPECT_EQ(1u, References(factory.Get())) << "a lock is no reference on the factory";
    }
    EXPECT_EQ(S_FALSE, Module().CanUnloadNow()) << "two locks, no reference";
    auto factory = Module().Factory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    factory.Reset();
    EXPECT_EQ(S_FALSE, Module().CanUnloadNow()) << "one lock left";
    factory = Module().Factory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    factory.Reset();
    EXPECT_EQ(S_OK, Module().CanUnloadNow());
}

// An unlock without a lock is refused and takes nothing away: the references
// held still count, and a later lock still keeps the module.
TEST_F(ClassFactory, AnUnbalancedUnlockIsRefusedAndChangesNothing) {
    auto factory = Module().Factory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(E_UNEXPECTED, factory->LockServer(FALSE));
    EXPECT_EQ(E_UNEXPECTED, factory->LockServer(FALSE));
    EXPECT_EQ(S_FALSE, Module().CanUnloadNow()) << "the factory is still held";
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    factory.Reset();
    EXPECT_EQ(S_FALSE, Module().CanUnloadNow()) << "the lock taken after the refused unlocks";
    factory = Module().Factory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(E_UNEXPECTED, factory->LockServer(FALSE));
    EXPECT_EQ(1u, References(factory.Get()));
    factory.Reset();
    EXPECT_EQ(S_OK, Module().CanUnloadNow());
}

class UnloadAnswer : public rvtest::ModuleTest {};

template <class T>
ComPtr<IUnknown> AsUnknown(ComPtr<T> p) {
    return rvtest::Adopt(p.Detach());
}

TEST_F(UnloadAnswer, NoWhileAnythingIsHeld) {
    struct Case {
        const char* name;
        ComPtr<IUnknown> (*acquire)(const ExtensionModule&);
    };
    const Case cases[] = {
        {"class factory", [](const ExtensionModule& m) { return AsUnknown(m.Factory()); }},
        {"extension interface", [](const ExtensionModule& m) { return AsUnknown(m.Extension()); }},
        {"enumerator", [](const ExtensionModule& m) { return AsUnknown(m.Enumerator()); }},
        {"report object", [](const ExtensionModule& m) { return AsUnknown(m.NewObject()); }},
    };
    EXPECT_EQ(S_OK, Module().CanUnloadNow());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = c.acquire(Module());
        ASSERT_TRUE(held);
        EXPECT_EQ(1u, References(held.Get())) << "only this reference is left";
        EXPECT_EQ(S_FALSE, Module().CanUnloadNow());
        // References are counted, not objects.
        ComPtr<IUnknown> second = held;
        held.Reset();
        EXPECT_EQ(S_FALSE, Module().CanUnloadNow());
        second.Reset();
        EXPECT_EQ(S_OK, Module().CanUnloadNow());
    }
}

// The report object releases the host's notification sink while it is being
// destroyed: asked from there, the module is still busy, and only once the
// release has come back is it free to go.
TEST_F(UnloadAnswer, NoWhileAReportObjectIsBeingDestroyed) {
    std::vector<HRESULT> answers;
    auto sink = rvtest::ReleaseProbeSink::Create([&] { answers.push_back(Module().CanUnloadNow()); });
    auto object = Module().NewObject();
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->SetNtfySink(sink.Get()));
    answers.clear();
    EXPECT_EQ(0u, object.Detach()->Release());
    EXPECT_EQ(std::vector<HRESULT>{S_FALSE}, answers) << "the sink was released once, during the destruction";
    EXPECT_EQ(S_OK, Module().CanUnloadNow());
}

}  // namespace
