// The one IUnknown of our COM classes: what QueryInterface answers for each
// kind of entry of the interface list, the counts, and the module's count.
#include "common/com_object.h"
#include "common/interface_id.h"

#include <gtest/gtest.h>
#include <objidl.h>
#include <wrl/client.h>

#include <vector>

namespace comtest {

struct IShape : IUnknown {
    virtual int STDMETHODCALLTYPE Sides() = 0;
};
// Two interfaces derive from IShape, as IPersistStorage and IPersistFile from
// IPersist: the object answers IShape through one of them.
struct IPolygon : IShape {
    virtual int STDMETHODCALLTYPE Corners() = 0;
};
struct ICurve : IShape {
    virtual int STDMETHODCALLTYPE Bends() = 0;
};
// Answered only while the object offers it.
struct IColoured : IUnknown {
    virtual int STDMETHODCALLTYPE Colour() = 0;
};
// Answered by another object.
struct IInner : IUnknown {
    virtual int STDMETHODCALLTYPE Depth() = 0;
};

}  // namespace comtest

RV_INTERFACE_ID(comtest, IShape, "DBE41925-942A-4066-910D-2A59D2A81A07")
RV_INTERFACE_ID(comtest, IPolygon, "9333CF5D-895A-4169-BCF8-1E91A32B9122")
RV_INTERFACE_ID(comtest, ICurve, "E1B35B89-CABF-4EFE-8FD9-FF8DAAFA51DE")
RV_INTERFACE_ID(comtest, IColoured, "C2466061-82C5-453B-AFBE-36AC3ACCC52D")
RV_INTERFACE_ID(comtest, IInner, "9F1CAF2D-994A-4546-BEFD-8ADE27CF99F1")

namespace comtest {
namespace {

using Microsoft::WRL::ComPtr;

// A module count of the test's own.
struct TestModule {
    static inline LONG count = 0;
    static void ReferenceTaken() noexcept { ++count; }
    static void ReferenceGone() noexcept { --count; }
};

// The object IInner is asked of; it lives on the test's stack.
class Inner final : public rv::ComObject<Inner, rv::OwnedByScope<TestModule>, IInner> {
public:
    int STDMETHODCALLTYPE Depth() override { return 1; }
};

enum class Optional { Colour };

// What the destructor saw, and how often it ran.
struct Destruction {
    int runs = 0;
    LONG moduleCountInside = -1;
};

class Shape final : public rv::ComObject<Shape, rv::OwnedByReferences<TestModule>, IPolygon, ICurve,
                                         rv::Via<IShape, IPolygon>, rv::When<Optional::Colour, IColoured>,
                                         rv::Elsewhere<IInner>> {
public:
    Shape(Inner* inner, Destruction* destruction) : m_inner(inner), m_destruction(destruction) {}

    bool coloured = false;
    // The counts AfterRelease was told of.
    std::vector<LONG> leftAfterRelease;

    int STDMETHODCALLTYPE Sides() override { return 4; }
    int STDMETHODCALLTYPE Corners() override { return 4; }
    int STDMETHODCALLTYPE Bends() override { return 0; }
    int STDMETHODCALLTYPE Colour() override { return 1; }

    using ComBase::Identity;

private:
    friend ComBase;
    ~Shape() {
        ++m_destruction->runs;
        m_destruction->moduleCountInside = TestModule::count;
        // A reference taken and given back while the object goes, as a
        // member's release may do: it must not destroy the object again.
        AddRef();
        Release();
    }
    bool Offers(Optional which) const { return which == Optional::Colour && coloured; }
    HRESULT QueryElsewhere(REFIID iid, void** out) { return m_inner->QueryInterface(iid, out); }
    LONG AfterRelease(LONG left) {
        leftAfterRelease.push_back(left);
        return left;
    }

    Inner* m_inner;
    Destruction* m_destruction;
};

class ComObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestModule::count = 0;
        shape = new Shape(&inner, &destruction);
    }
    void TearDown() override {
        shape.Reset();
        EXPECT_EQ(1, destruction.runs);
        EXPECT_EQ(0, TestModule::count);
        EXPECT_EQ(0, inner.References());
    }

    Inner inner;
    Destruction destruction;
    ComPtr<Shape> shape;
};

struct QueryCase {
    const char* name;
    const IID* iid;
    bool coloured;  // whether the object offers IColoured at the query
    HRESULT expected;
    void* (*pointer)(Shape&, Inner&);  // the interface pointer expected
};

const QueryCase kQueries[] = {
    {"IUnknown, through the first entry", &IID_IUnknown, false, S_OK,
     [](Shape& s, Inner&) -> void* { return static_cast<IUnknown*>(static_cast<IPolygon*>(&s)); }},
    {"first interface", &__uuidof(IPolygon), false, S_OK,
     [](Shape& s, Inner&) -> void* { return static_cast<IPolygon*>(&s); }},
    {"second interface", &__uuidof(ICurve), false, S_OK,
     [](Shape& s, Inner&) -> void* { return static_cast<ICurve*>(&s); }},
    {"base interface, through the entry named", &__uuidof(IShape), false, S_OK,
     [](Shape& s, Inner&) -> void* { return static_cast<IShape*>(static_cast<IPolygon*>(&s)); }},
    {"offered", &__uuidof(IColoured), true, S_OK,
     [](Shape& s, Inner&) -> void* { return static_cast<IColoured*>(&s); }},
    {"not offered", &__uuidof(IColoured), false, E_NOINTERFACE, nullptr},
    {"answered elsewhere", &__uuidof(IInner), false, S_OK,
     [](Shape&, Inner& i) -> void* { return static_cast<IInner*>(&i); }},
    {"unlisted", &IID_IStream, true, E_NOINTERFACE, nullptr},
};

TEST_F(ComObjectTest, QueryInterfaceAnswersEachEntryAndRefusesTheRest) {
    for (const QueryCase& c : kQueries) {
        SCOPED_TRACE(c.name);
        shape->coloured = c.coloured;
        void* out = &out;
        ASSERT_EQ(c.expected, shape->QueryInterface(*c.iid, &out));
        if (FAILED(c.expected)) {
            EXPECT_EQ(nullptr, out);
            EXPECT_EQ(1, shape->References());
            continue;
        }
        ASSERT_EQ(c.pointer(*shape.Get(), inner), out);
        auto* unknown = static_cast<IUnknown*>(out);
        if (*c.iid == __uuidof(IInner)) {
            EXPECT_EQ(1, inner.References()) << "the other object holds the reference";
            EXPECT_EQ(1, shape->References());
        } else {
            EXPECT_EQ(2, shape->References());
            ComPtr<IUnknown> identity;
            ASSERT_EQ(S_OK, unknown->QueryInterface(IID_PPV_ARGS(&identity)));
            EXPECT_EQ(shape->Identity(), identity.Get()) << "one IUnknown for every interface";
        }
        unknown->Release();
        EXPECT_EQ(1, shape->References());
    }
}

TEST_F(ComObjectTest, NullOutPointerIsRefusedWithoutAReference) {
    shape->coloured = true;
    for (const QueryCase& c : kQueries) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(E_POINTER, shape->QueryInterface(*c.iid, nullptr));
    }
    EXPECT_EQ(1, shape->References());
    EXPECT_EQ(0, inner.References());
}

TEST_F(ComObjectTest, CountsMoveTogetherAndTheLastReleaseDestroysOnce) {
    EXPECT_EQ(1, TestModule::count) << "the test's reference";
    EXPECT_EQ(2u, shape->AddRef());
    EXPECT_EQ(3u, shape->AddRef());
    EXPECT_EQ(3, TestModule::count);
    EXPECT_EQ(2u, shape->Release());
    EXPECT_EQ(1u, shape->Release());
    EXPECT_EQ(1, TestModule::count);
    EXPECT_EQ((std::vector<LONG>{2, 1}), shape->leftAfterRelease);
    EXPECT_EQ(0u, shape.Detach()->Release());
    EXPECT_EQ(1, destruction.runs);
    EXPECT_EQ(1, destruction.moduleCountInside) << "the module counts the last reference until the object is gone";
    EXPECT_EQ(0, TestModule::count);
}

TEST(ComObjectScope, TheLastReleaseLeavesAScopedObjectAlive) {
    TestModule::count = 0;
    Inner scoped;
    EXPECT_EQ(1u, scoped.AddRef());
    EXPECT_EQ(1, TestModule::count);
    EXPECT_EQ(0u, scoped.Release());
    EXPECT_EQ(0, TestModule::count);
    EXPECT_EQ(1, scoped.Depth()) << "still usable";
    ComPtr<IInner> held;
    EXPECT_EQ(S_OK, scoped.QueryInterface(IID_PPV_ARGS(&held)));
    EXPECT_EQ(1, scoped.References());
}

}  // namespace
}  // namespace comtest
