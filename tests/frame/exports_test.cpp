// The module as a host sees it through its two exports: the class factory,
// the extension interface, the object enumerator and the unload answer.
#include <ocidl.h>

#include <initializer_list>
#include <iterator>
#include <string>

#include "support/test_support.h"

namespace {

using Microsoft::WRL::ComPtr;
using rv::IRvXEnumObjects;
using rv::IRvXInterface;
using rv::IRvXObject;
using rvhost::ExtensionModule;

using rvtest::References;
using rvtest::Sentinel;

// Next is expected to store 0 or 1 in these tests, so a negative start value shows when the count
// was not written at all.
constexpr INT32 kDoneSentinel = -7;

// Takes over the reference a call stored in `raw`, unless nothing was stored.
template <class T>
ComPtr<T> Own(T* raw) {
    // The marker is no real object and must never be released, so it is filtered out along with
    // null. The argument is passed by value: the caller's variable keeps what the call stored and
    // can still be compared with null or the marker.
    return raw && raw != Sentinel<T>() ? rvtest::Adopt(raw) : ComPtr<T>();
}


// The tests take one reading before a call and one after it, and compare the two; the absolute
// number means nothing to them.
LONG LiveBlocks() { return rvtest::Counts().liveBlocks; }

// "{xxxxxxxx-...}" for messages.
std::wstring Name(const GUID& guid) {
    // A GUID in braces takes 38 characters and its terminator one more, so 40 is enough. The zero
    // fill leaves an empty string if the conversion fails.
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, int(std::size(text)));
    return text;
}

// Identity of an interface pointer as IUnknown, without keeping a reference.
IUnknown* Identity(IUnknown* p) {
    // This reference is dropped on return, so the result is good for comparing addresses and stays
    // valid only as long as the caller holds the object.
    ComPtr<IUnknown> unknown;
    if (p->QueryInterface(IID_IUnknown, &unknown) != S_OK) return nullptr;
    return unknown.Get();
}

// An outer object for aggregation requests; counts what is done to it.
class OuterUnknown final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override {
        // Checked first, because the next step writes through the pointer.
        if (!obj) return E_POINTER;
        *obj = nullptr;
        // Other ids are refused with the out already null, as COM requires of a failed query.
        if (iid != IID_IUnknown) return E_NOINTERFACE;
        *obj = this;
        // The pointer handed out carries its own reference, which the receiver has to release; if
        // it does not, Refs shows it.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_refs)); }
    // Reaching zero deletes nothing: the tests create this object on the stack or as a static, so
    // its lifetime does not depend on the count.
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(InterlockedDecrement(&m_refs)); }
    // Reads 1 again once each AddRef has been matched by a Release.
    LONG Refs() const { return m_refs; }

private:
    LONG m_refs = 1;  // the owner's
};

// What one call of Next did.
struct NextResult {
    HRESULT hr;
    // Holds kDoneSentinel if the call did not write a count.
    INT32 done;
    // Tells an out location left alone from one set to null; the smart pointer below is empty in
    // both cases.
    bool objUntouched;
    // Owns the delivered object, so it is released together with the result unless a test copies
    // it out.
    ComPtr<IRvXObject> object;
};

// Makes one call with both out locations preset to markers and records what became of them. It
// checks nothing itself, so it serves the tests for success as well as those for exhaustion.
NextResult CallNext(IRvXEnumObjects* enumerator, UINT32 count = 1) {
    // Room for a single pointer, whatever count is passed. With a count of 5 the enumerator must
    // still store no more than one object.
    IRvXObject* raw = Sentinel<IRvXObject>();
    NextResult result{};
    result.done = kDoneSentinel;
    result.hr = enumerator->Next(count, &raw, &result.done);
    result.objUntouched = raw == Sentinel<IRvXObject>();
    result.object = Own(raw);
    return result;
}

// A fresh Next must deliver exactly one new object, held once by the caller.
void ExpectDelivers(IRvXEnumObjects* enumerator, UINT32 count = 1) {
    // The object is released when this helper returns, so the enumerator is left exhausted with
    // nothing of it held by the caller.
    NextResult next = CallNext(enumerator, count);
    EXPECT_EQ(S_OK, next.hr);
    EXPECT_EQ(1, next.done);
    // A failed ASSERT leaves only this helper, not the test that called it. It is needed here
    // because the next line uses the object.
    ASSERT_TRUE(next.object);
    EXPECT_EQ(1u, References(next.object.Get()));
}

void ExpectDeliversNothing(IRvXEnumObjects* enumerator) {
    NextResult next = CallNext(enumerator);
    // Exhaustion is reported as success with a count of 0, not as the S_FALSE usual for COM
    // enumerators. A caller has to look at the count to know when to stop.
    EXPECT_EQ(S_OK, next.hr);
    EXPECT_EQ(0, next.done);
    EXPECT_TRUE(next.objUntouched);
}

// Passed as a class id that DllGetClassObject has to refuse.
constexpr CLSID kNeighbourClassId = {0x3CBAE4E0, 0x8880, 0x11D2, {0x96, 0xA3, 0x00, 0x60, 0x08, 0x6F, 0xEF, 0xD5}};

// Identifiers none of the module's objects answers.
const IID* const kForeignInterfaces[] = {&IID_IDispatch, &IID_IClassFactory2, &IID_IMarshal,
                                         &IID_IPersist,  &IID_IAdviseSink,    &__uuidof(rv::IRvBase)};

// `object` answers each of `iids` with its own pointer and one reference added.
void ExpectAnswersItself(IUnknown* object, std::initializer_list<const IID*> iids) {
    // The caller must hold the only reference on entry. Within a pass the count is 2, the caller's
    // and the one just queried; the second goes at the end of the pass, so the next id starts from
    // 1 again.
    for (const IID* iid : iids) {
        void* raw = Sentinel<void>();
        EXPECT_EQ(S_OK, object->QueryInterface(*iid, &raw));
        auto held = Own(static_cast<IUnknown*>(raw));
        // Comparing with the object itself demands one address for all the listed interfaces, not
        // just a successful query.
        EXPECT_EQ(object, held.Get());
        EXPECT_EQ(2u, References(object));
    }
    EXPECT_EQ(1u, References(object));
}

// `object` refuses each of `iids` and every foreign interface, with a null out.
void ExpectRefuses(IUnknown* object, std::initializer_list<const IID*> iids) {
    // Shared by both lists below, so the ids named by the test and the foreign ones meet the same
    // conditions.
    auto refuse = [&](const IID* iid) {
        void* raw = Sentinel<void>();
        EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(*iid, &raw));
        auto held = Own(static_cast<IUnknown*>(raw));
        EXPECT_EQ(nullptr, raw);
    };
    for (const IID* iid : iids) refuse(iid);
    for (const IID* iid : kForeignInterfaces) refuse(iid);
    // Also needs the caller to hold the only reference; a refusal that added one would show here.
    EXPECT_EQ(1u, References(object));
}

// Covers what DllGetClassObject does with class ids, interface ids and null arguments, before a
// factory is used.
class ClassObject : public rvtest::ModuleTest {};

TEST_F(ClassObject, OtherClassIdsFailWithNullOut) {
    const CLSID* const classIds[] = {&GUID_NULL, &kNeighbourClassId, &__uuidof(rv::IRvXInterface),
                                     &CLSID_StdGlobalInterfaceTable};
    for (const CLSID* clsid : classIds) {
        // Each class id is tried with both interfaces a factory supports, which makes eight
        // refusals in all.
        for (const IID* iid : {&IID_IClassFactory, &IID_IUnknown}) {
            SCOPED_TRACE(testing::Message() << "class " << Name(*clsid) << ", interface " << Name(*iid));
            const LONG blocks = LiveBlocks();
            void* raw = Sentinel<void>();
            const HRESULT hr = Module().GetClassObject(clsid, iid, &raw);
            auto held = Own(static_cast<IUnknown*>(raw));
            // The code is E_FAIL, not the CLASS_E_CLASSNOTAVAILABLE that COM defines for this
            // case; a host comparing codes would notice a change.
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
    // Using the IUnknown pointer as a factory without a query works only because the comparison
    // above found both at the same address.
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
    // Dropping one factory must not affect the other, which still has to create an extension
    // below.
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
        // The class id is valid, so this goes one step further than a foreign class: only the
        // interface is left to refuse.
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
        // Each flag decides whether the real argument or null is passed. For the row "null class
        // id" that gives null, the factory's interface id and a valid out location.
        const HRESULT hr = Module().GetClassObject(c.clsid ? &rv::CLSID_OleContainerModule : nullptr,
                                                   c.iid ? &IID_IClassFactory : nullptr, c.out ? &raw : nullptr);
        auto held = Own(static_cast<IUnknown*>(raw));
        EXPECT_EQ(E_POINTER, hr);
        if (c.out) {
            // Even when another argument is null, a valid out location has to be cleared.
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
    // Comes before the refusals; both helpers end by checking that a single reference is left, so
    // the second starts in the state it needs.
    ExpectAnswersItself(factory.Get(), {&IID_IUnknown, &IID_IClassFactory});
    ExpectRefuses(factory.Get(), {&__uuidof(rv::IRvXInterface), &__uuidof(rv::IRvXEnumObjects)});
}

TEST_F(ClassFactory, CreateInstance) {
    struct Case {
        bool outer;
        const IID* iid;
        HRESULT expected;
    };
    // IUnknown is refused with and without an outer object, though COM clients commonly ask for
    // it. A host must request IRvXInterface by its own id.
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
        // Checked for the rows without an outer object too, where the count simply never moves.
        EXPECT_EQ(1, outer.Refs()) << "the outer object was kept";
        if (c.expected == S_OK) {
            ASSERT_TRUE(held);
            EXPECT_EQ(1u, References(held.Get()));
            EXPECT_EQ(held.Get(), Identity(held.Get()));
        } else {
            EXPECT_EQ(nullptr, raw);
            // Checked only for refusals, since a successful row still holds its new object at this
            // point.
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
    // The first extension is still held while the second is made, so equal addresses could not be
    // a case of reused memory.
    EXPECT_NE(first.Get(), second.Get());
    // The extension lives on without its factory.
    factory.Reset();
    EXPECT_EQ(S_FALSE, Module().CanUnloadNow());
    ComPtr<IRvXEnumObjects> enumerator;
    // Shows that the extension still does real work after its factory is gone, not merely that its
    // memory remains.
    EXPECT_EQ(S_OK, first.As(&enumerator));
    EXPECT_TRUE(enumerator);
}

TEST_F(ClassFactory, LockServerKeepsNothingLoaded) {
    {
        auto factory = Module().Factory();
        ASSERT_TRUE(factory);
        EXPECT_EQ(S_OK, factory->LockServer(TRUE));
        EXPECT_EQ(1u, References(factory.Get()));
        EXPECT_EQ(S_FALSE, Module().CanUnloadNow());
    }
    // LockServer(TRUE) was never undone, yet the module may unload. A host that wants the module
    // to stay has to hold an object.
    EXPECT_EQ(S_OK, Module().CanUnloadNow()) << "a lock kept the module loaded";

    auto factory = Module().Factory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    // The third unlock has no matching lock and still reports success.
    EXPECT_EQ(S_OK, factory->LockServer(FALSE)) << "an unbalanced unlock";
    EXPECT_EQ(1u, References(factory.Get()));
    factory.Reset();
    EXPECT_EQ(S_OK, Module().CanUnloadNow());
}

class UnloadAnswer : public rvtest::ModuleTest {};

template <class T>
ComPtr<IUnknown> AsUnknown(ComPtr<T> p) {
    // Moves the single reference from one pointer type to the other. Copying instead would raise
    // the count for a moment and depend on the source being released in time.
    return rvtest::Adopt(p.Detach());
}

TEST_F(UnloadAnswer, NoWhileAnythingIsHeld) {
    struct Case {
        const char* name;
        ComPtr<IUnknown> (*acquire)(const ExtensionModule&);
    };
    // One row for each kind of object the module hands out, from the factory down to the report
    // object.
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
        // Confirms that the helper objects used to get here are gone; otherwise one of them could
        // be what keeps the module loaded.
        EXPECT_EQ(1u, References(held.Get())) << "only this reference is left";
        EXPECT_EQ(S_FALSE, Module().CanUnloadNow());
        // References are counted, not objects.
        ComPtr<IUnknown> second = held;
        // Moves the hold from the first pointer to the second. The object lives on throughout, so
        // the answer must not change yet.
        held.Reset();
        EXPECT_EQ(S_FALSE, Module().CanUnloadNow());
        second.Reset();
        EXPECT_EQ(S_OK, Module().CanUnloadNow());
    }
}

// Tests the object that a factory creates: what it answers itself and what it passes on to a new
// enumerator.
class ExtensionInterface : public rvtest::ModuleTest {};

TEST_F(ExtensionInterface, AnswersItselfForItsOwnInterfaces) {
    auto extension = Module().Extension();
    ASSERT_TRUE(extension);
    // The enumerator interface is left out of this list because a query for it returns a different
    // object, as the next test shows.
    ExpectAnswersItself(extension.Get(), {&__uuidof(rv::IRvXInterface), &IID_IUnknown});
}

TEST_F(ExtensionInterface, EachEnumeratorRequestMakesANewOne) {
    auto extension = Module().Extension();
    ASSERT_TRUE(extension);
    // Keeps all three alive until the comparisons, so that different addresses prove different
    // objects.
    ComPtr<IRvXEnumObjects> enumerators[3];
    for (auto& enumerator : enumerators) {
        void* raw = Sentinel<void>();
        // This query acts as a creation call: each one yields a new enumerator that starts armed,
        // meaning its next call to Next delivers an object.
        ASSERT_EQ(S_OK, extension->QueryInterface(__uuidof(rv::IRvXEnumObjects), &raw));
        enumerator = Own(static_cast<IRvXEnumObjects*>(raw));
        ASSERT_TRUE(enumerator);
        EXPECT_EQ(1u, References(enumerator.Get())) << "the caller's reference only";
        // The enumerator has an identity of its own, so a caller cannot treat it as another face
        // of the extension, as COM normally allows for a query result.
        EXPECT_NE(static_cast<IUnknown*>(extension.Get()), Identity(enumerator.Get()));
    }
    EXPECT_NE(enumerators[0].Get(), enumerators[1].Get());
    EXPECT_NE(enumerators[1].Get(), enumerators[2].Get());
    EXPECT_NE(enumerators[0].Get(), enumerators[2].Get());
    // The enumerators keep no reference to the extension, and work without it.
    EXPECT_EQ(1u, References(extension.Get()));
    extension.Reset();
    for (auto& enumerator : enumerators) ExpectDelivers(enumerator.Get());
}

TEST_F(ExtensionInterface, RefusesOtherInterfaces) {
    auto extension = Module().Extension();
    ASSERT_TRUE(extension);
    ExpectRefuses(extension.Get(), {&__uuidof(rv::IRvXObject), &IID_IClassFactory});
}

// Tests the enumerator's two states: armed, when Next delivers one object, and exhausted, when it
// delivers none until Reset or Skip arms it again.
class Enumerator : public rvtest::ModuleTest {};

TEST_F(Enumerator, QueryInterface) {
    auto enumerator = Module().Enumerator();
    ASSERT_TRUE(enumerator);
    ExpectAnswersItself(enumerator.Get(), {&__uuidof(rv::IRvXEnumObjects), &IID_IUnknown});
    // There is no way back from the enumerator to the extension; a host needing both must keep
    // both pointers.
    ExpectRefuses(enumerator.Get(), {&__uuidof(rv::IRvXInterface), &__uuidof(rv::IRvXObject), &IID_IClassFactory, &IID_IEnumUnknown});
}

TEST_F(Enumerator, FirstNextDeliversOneObjectWhateverTheCount) {
    // Covers a usual count, more than there is to deliver, none at all and the largest value; a
    // fresh enumerator is used for each, as one call exhausts it.
    for (UINT32 count : {1u, 5u, 0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        auto enumerator = Module().Enumerator();
        ASSERT_TRUE(enumerator);
        NextResult next = CallNext(enumerator.Get(), count);
        EXPECT_EQ(S_OK, next.hr);
        EXPECT_EQ(1, next.done);
        ASSERT_TRUE(next.object);
        EXPECT_EQ(1u, References(next.object.Get()));
        // It is a report object.
        ComPtr<IRvXObject> asObject;
        EXPECT_EQ(S_OK, next.object.As(&asObject));
        // The query must lead back to the same pointer, not to another object.
        EXPECT_EQ(next.object.Get(), asObject.Get());
        // One call, one object: the enumeration is exhausted.
        ExpectDeliversNothing(enumerator.Get());
    }
}

TEST_F(Enumerator, ExhaustedNextLeavesTheOutAlone) {
    auto enumerator = Module().Enumerator();
    ASSERT_TRUE(enumerator);
    // Uses up the one object, so all the calls in the loop meet an exhausted enumerator.
    ExpectDelivers(enumerator.Get());
    for (UINT32 count : {1u, 5u, 0u}) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        ExpectDeliversNothing(enumerator.Get());
    }
}

TEST_F(Enumerator, ResetDeliversANewObject) {
    auto enumerator = Module().Enumerator();
    ASSERT_TRUE(enumerator);
    NextResult first = CallNext(enumerator.Get());
    ASSERT_TRUE(first.object);
    // Arms the enumerator again. The object delivered earlier is still held, so the inequality
    // below cannot be upset by a reused address.
    EXPECT_EQ(S_OK, enumerator->Reset());
    NextResult second = CallNext(enumerator.Get());
    EXPECT_EQ(S_OK, second.hr);
    EXPECT_EQ(1, second.done);
    ASSERT_TRUE(second.object);
    EXPECT_NE(first.object.Get(), second.object.Get());
    EXPECT_EQ(1u, References(first.object.Get()));
    EXPECT_EQ(1u, References(second.object.Get()));
    // Reset on an armed enumerator changes nothing.
    EXPECT_EQ(S_OK, enumerator->Reset());
    // Two resets in a row still allow just one delivery to be expected; they do not add up.
    EXPECT_EQ(S_OK, enumerator->Reset());
    ExpectDelivers(enumerator.Get());
}

TEST_F(Enumerator, EverySkipLeavesItArmed) {
    struct Case {
        // Selects the state before Skip: armed when false, exhausted by one delivery when true.
        bool afterNext;
        UINT32 count;
        HRESULT expected;
    };
    // The rows fit a 32-bit position that starts at 0, becomes 1 after Next, and must come to 0
    // when the count is added. From 1, 0xFFFFFFFF wraps round to 0 and succeeds, while 0xFFFFFFFE
    // gives 0xFFFFFFFF and fails. From 0, only a count of 0 succeeds.
    const Case cases[] = {
        {false, 0, S_OK},           {false, 1, E_FAIL},          {false, 2, E_FAIL},
        {false, 0xFFFFFFFF, E_FAIL}, {false, 0x80000000, E_FAIL}, {false, 0x7FFFFFFF, E_FAIL},
        {true, 0xFFFFFFFF, S_OK},    {true, 0, E_FAIL},           {true, 1, E_FAIL},
        {true, 0xFFFFFFFE, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.afterNext ? "after Next" : "fresh") << ", count " << c.count);
        auto enumerator = Module().Enumerator();
        ASSERT_TRUE(enumerator);
        if (c.afterNext) ExpectDelivers(enumerator.Get());
        EXPECT_EQ(c.expected, enumerator->Skip(c.count));
        // Delivery works even after E_FAIL and from the exhausted state, so the result of Skip
        // does not tell whether the enumerator was armed again.
        ExpectDelivers(enumerator.Get());
    }
}

TEST_F(Enumerator, TwoEnumeratorsRunIndependently) {
    auto extension = Module().Extension();
    ASSERT_TRUE(extension);
    ComPtr<IRvXEnumObjects> one, two;
    // Both come from one extension, so a position kept there instead of in each enumerator would
    // show up below.
    EXPECT_EQ(S_OK, extension.As(&one));
    EXPECT_EQ(S_OK, extension.As(&two));
    ASSERT_TRUE(one);
    ASSERT_TRUE(two);

    NextResult fromOne = CallNext(one.Get());
    ASSERT_TRUE(fromOne.object);
    ExpectDeliversNothing(one.Get());
    // The second one is still armed.
    NextResult fromTwo = CallNext(two.Get());
    ASSERT_TRUE(fromTwo.object);
    EXPECT_NE(fromOne.object.Get(), fromTwo.object.Get());

    // Re-arming one leaves the other exhausted.
    EXPECT_EQ(S_OK, two->Reset());
    ExpectDeliversNothing(one.Get());
    // The failing Skip still arms this enumerator, which is why it can deliver again at the end.
    // The calls on the other one in between do not disturb that.
    EXPECT_EQ(E_FAIL, one->Skip(1));
    ExpectDelivers(two.Get());
    ExpectDeliversNothing(two.Get());
    ExpectDelivers(one.Get());
}

TEST_F(Enumerator, CloneIsNotOffered) {
    auto enumerator = Module().Enumerator();
    ASSERT_TRUE(enumerator);
    for (bool exhausted : {false, true}) {
        SCOPED_TRACE(exhausted ? "exhausted" : "armed");
        // The enumerator is the same in both passes. This delivery, at the start of the second,
        // also proves that the Clone calls of the first left it armed.
        if (exhausted) ExpectDelivers(enumerator.Get());
        IRvXEnumObjects* raw = Sentinel<IRvXEnumObjects>();
        EXPECT_EQ(E_NOTIMPL, enumerator->Clone(&raw));
        auto held = Own(raw);
        // Unlike a refused QueryInterface, Clone does not clear the out location, so callers must
        // set their pointer to null beforehand.
        EXPECT_EQ(Sentinel<IRvXEnumObjects>(), raw);
        // The call is declined before its argument matters, so null gives E_NOTIMPL here and not
        // E_POINTER.
        EXPECT_EQ(E_NOTIMPL, enumerator->Clone(nullptr)) << "declined whatever is passed";
    }
    // Cloning changed nothing: still exhausted.
    ExpectDeliversNothing(enumerator.Get());
    EXPECT_EQ(1u, References(enumerator.Get()));
}

TEST_F(Enumerator, FailedNextConsumesNothing) {
    auto enumerator = Module().Enumerator();
    ASSERT_TRUE(enumerator);
    IRvXObject* raw = Sentinel<IRvXObject>();
    EXPECT_EQ(E_POINTER, enumerator->Next(1, &raw, nullptr));
    auto held = Own(raw);
    // Either outcome is accepted for the object location; what counts is that no object was
    // delivered.
    EXPECT_TRUE(raw == nullptr || raw == Sentinel<IRvXObject>());
    INT32 done = kDoneSentinel;
    EXPECT_EQ(E_POINTER, enumerator->Next(1, nullptr, &done));
    // With a null object location the count is still written, and says that nothing was delivered.
    EXPECT_EQ(0, done);
    // Still armed after two failed calls, so a caller can correct its arguments and try again
    // without a Reset.
    ExpectDelivers(enumerator.Get());
}

TEST_F(Enumerator, ObjectsOutliveTheirEnumeratorAndExtension) {
    // Declared outside the inner scope, so the objects remain when everything that led to them has
    // been released.
    ComPtr<IRvXObject> objects[2];
    {
        auto factory = Module().Factory();
        ASSERT_TRUE(factory);
        ComPtr<IRvXInterface> extension;
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, __uuidof(rv::IRvXInterface), &extension));
        ComPtr<IRvXEnumObjects> enumerator;
        ASSERT_EQ(S_OK, extension.As(&enumerator));
        ASSERT_TRUE(enumerator);
        objects[0] = CallNext(enumerator.Get()).object;
        // Without this the second call would deliver nothing, as the first one exhausted the
        // enumerator.
        EXPECT_EQ(S_OK, enumerator->Reset());
        objects[1] = CallNext(enumerator.Get()).object;
        ASSERT_TRUE(objects[0]);
        ASSERT_TRUE(objects[1]);
        // Released in the order a host drops them: extension first, then factory, then enumerator.
        extension.Reset();
        // The enumerator follows at the closing brace, which leaves the two objects as the only
        // things held.
        factory.Reset();
    }
    EXPECT_EQ(S_FALSE, Module().CanUnloadNow());
    for (auto& object : objects) {
        EXPECT_EQ(1u, References(object.Get()));
        rv::Bstr name;
        // A real call on each object shows that it needs nothing from its released creators.
        EXPECT_EQ(S_OK, object->GetName(name.Put()));
        EXPECT_STREQ(L"OLECONT", name.Get());
    }
    objects[0].Reset();
    // One object is enough to keep the module loaded; only the release of the second changes the
    // answer.
    EXPECT_EQ(S_FALSE, Module().CanUnloadNow());
    objects[1].Reset();
    EXPECT_EQ(S_OK, Module().CanUnloadNow());
}

// Every out location passed as null is answered E_POINTER, in every state.
class NullOut : public rvtest::ModuleTest {};

TEST_F(NullOut, EveryCallAnswersEPointer) {
    const ExtensionModule& module = Module();
    struct Case {
        const char* name;
        HRESULT (*call)(const ExtensionModule&);
    };
    // Static, so that the lambdas can use it without a capture and still convert to plain function
    // pointers. It is shared by all rows, and its count is checked once at the end.
    static OuterUnknown outer;
    const Case cases[] = {
        {"DllGetClassObject(IClassFactory)",
         [](const ExtensionModule& m) {
             return m.GetClassObject(&rv::CLSID_OleContainerModule, &IID_IClassFactory, nullptr);
         }},
        {"DllGetClassObject(foreign class)",
         [](const ExtensionModule& m) { return m.GetClassObject(&GUID_NULL, &IID_IClassFactory, nullptr); }},
        {"factory QueryInterface(IClassFactory)",
         [](const ExtensionModule& m) { return m.Factory()->QueryInterface(IID_IClassFactory, nullptr); }},
        {"factory QueryInterface(IDispatch)",
         [](const ExtensionModule& m) { return m.Factory()->QueryInterface(IID_IDispatch, nullptr); }},
        {"CreateInstance(IRvXInterface)",
         [](const ExtensionModule& m) { return m.Factory()->CreateInstance(nullptr, __uuidof(rv::IRvXInterface), nullptr); }},
        {"CreateInstance(IUnknown)",
         [](const ExtensionModule& m) { return m.Factory()->CreateInstance(nullptr, IID_IUnknown, nullptr); }},
        {"CreateInstance(outer, IRvXInterface)",
         [](const ExtensionModule& m) { return m.Factory()->CreateInstance(&outer, __uuidof(rv::IRvXInterface), nullptr); }},
        {"extension QueryInterface(IRvXInterface)",
         [](const ExtensionModule& m) { return m.Extension()->QueryInterface(__uuidof(rv::IRvXInterface), nullptr); }},
        {"extension QueryInterface(IRvXEnumObjects)",
         [](const ExtensionModule& m) { return m.Extension()->QueryInterface(__uuidof(rv::IRvXEnumObjects), nullptr); }},
        {"extension QueryInterface(IDispatch)",
         [](const ExtensionModule& m) { return m.Extension()->QueryInterface(IID_IDispatch, nullptr); }},
        {"enumerator QueryInterface(IRvXEnumObjects)",
         [](const ExtensionModule& m) { return m.Enumerator()->QueryInterface(__uuidof(rv::IRvXEnumObjects), nullptr); }},
        {"enumerator QueryInterface(IRvXInterface)",
         [](const ExtensionModule& m) { return m.Enumerator()->QueryInterface(__uuidof(rv::IRvXInterface), nullptr); }},
        {"armed Next, null object",
         [](const ExtensionModule& m) {
             // A valid count location, so the null object pointer is the only cause of the error.
             INT32 done = kDoneSentinel;
             return m.Enumerator()->Next(1, nullptr, &done);
         }},
        {"armed Next, null done",
         [](const ExtensionModule& m) {
             ComPtr<IRvXObject> object;
             return m.Enumerator()->Next(1, &object, nullptr);
         }},
        {"armed Next, both null", [](const ExtensionModule& m) { return m.Enumerator()->Next(1, nullptr, nullptr); }},
        {"exhausted Next, null object",
         [](const ExtensionModule& m) {
             auto enumerator = m.Enumerator();
             ComPtr<IRvXObject> object;
             INT32 done = 0;
             // Exhausts the enumerator first, to show that the null check also applies when there
             // is nothing left to deliver.
             enumerator->Next(1, &object, &done);
             done = kDoneSentinel;
             return enumerator->Next(1, nullptr, &done);
         }},
        {"exhausted Next, null done",
         [](const ExtensionModule& m) {
             auto enumerator = m.Enumerator();
             ComPtr<IRvXObject> object;
             INT32 done = 0;
             // The same preparation for the other argument. Taking the smart pointer's address
             // again in the next call releases the object it holds, so nothing leaks.
             enumerator->Next(1, &object, &done);
             return enumerator->Next(1, &object, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LONG blocks = LiveBlocks();
        // Null wins over the other errors: a foreign class id or an unsupported interface would
        // otherwise give E_FAIL or E_NOINTERFACE.
        EXPECT_EQ(E_POINTER, c.call(module));
        EXPECT_EQ(S_OK, module.CanUnloadNow());
        // The objects a row creates are temporaries or locals of its lambda and are gone by now,
        // so the block count has to be back at its start.
        EXPECT_EQ(blocks, LiveBlocks()) << "something was left behind";
    }
    // Still the owner's reference alone, although one row passed this object to CreateInstance.
    EXPECT_EQ(1, outer.Refs());
}

}  // namespace
