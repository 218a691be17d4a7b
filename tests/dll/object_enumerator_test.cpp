// The object enumerator: each Next after a Reset or a Skip delivers one new
// report object, and the objects outlive the enumerator.
#include "dll/module_exports_support.h"

namespace {

using namespace frametest;

class Enumerator : public rvtest::ModuleTest {};

TEST_F(Enumerator, QueryInterface) {
    auto enumerator = Module().Enumerator();
    ASSERT_TRUE(enumerator);
    ExpectAnswersItself(enumerator.Get(), {&__uuidof(rv::IRvXEnumObjects), &IID_IUnknown});
    ExpectRefuses(enumerator.Get(), {&__uuidof(rv::IRvXInterface), &__uuidof(rv::IRvXObject), &IID_IClassFactory, &IID_IEnumUnknown});
}

TEST_F(Enumerator, FirstNextDeliversOneObjectWhateverTheCount) {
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
        EXPECT_EQ(next.object.Get(), asObject.Get());
        // One call, one object: the enumeration is exhausted.
        ExpectDeliversNothing(enumerator.Get());
    }
}

TEST_F(Enumerator, ExhaustedNextLeavesTheOutAlone) {
    auto enumerator = Module().Enumerator();
    ASSERT_TRUE(enumerator);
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
    EXPECT_EQ(S_OK, enumerator->Reset());
    ExpectDelivers(enumerator.Get());
}

TEST_F(Enumerator, EverySkipLeavesItArmed) {
    struct Case {
        bool afterNext;
        UINT32 count;
        HRESULT expected;
    };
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
        ExpectDelivers(enumerator.Get());
    }
}

TEST_F(Enumerator, TwoEnumeratorsRunIndependently) {
    auto extension = Module().Extension();
    ASSERT_TRUE(extension);
    ComPtr<IRvXEnumObjects> one, two;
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
        if (exhausted) ExpectDelivers(enumerator.Get());
        IRvXEnumObjects* raw = Sentinel<IRvXEnumObjects>();
        EXPECT_EQ(E_NOTIMPL, enumerator->Clone(&raw));
        auto held = Own(raw);
        EXPECT_EQ(Sentinel<IRvXEnumObjects>(), raw);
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
    EXPECT_TRUE(raw == nullptr || raw == Sentinel<IRvXObject>());
    INT32 done = kDoneSentinel;
    EXPECT_EQ(E_POINTER, enumerator->Next(1, nullptr, &done));
    EXPECT_EQ(0, done);
    ExpectDelivers(enumerator.Get());
}

TEST_F(Enumerator, ObjectsOutliveTheirEnumeratorAndExtension) {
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
        EXPECT_EQ(S_OK, enumerator->Reset());
        objects[1] = CallNext(enumerator.Get()).object;
        ASSERT_TRUE(objects[0]);
        ASSERT_TRUE(objects[1]);
        // Released in the order a host drops them: extension first, then factory, then enumerator.
        extension.Reset();
        factory.Reset();
    }
    EXPECT_EQ(S_FALSE, Module().CanUnloadNow());
    for (auto& object : objects) {
        EXPECT_EQ(1u, References(object.Get()));
        rv::Bstr name;
        EXPECT_EQ(S_OK, object->GetName(name.Put()));
        EXPECT_STREQ(L"OLECONT", name.Get());
    }
    objects[0].Reset();
    EXPECT_EQ(S_FALSE, Module().CanUnloadNow());
    objects[1].Reset();
    EXPECT_EQ(S_OK, Module().CanUnloadNow());
}

}  // namespace
