// The report object's interface identity: what QueryInterface answers and refuses.
#include "object/report_object_fixture.h"

namespace rvtest::report_object {
namespace {

// ---- Identity ----------------------------------------------------------------

TEST_F(ReportObject, UnknownAndAdviseSinkShareOnePointerReportObjectAnother) {
    auto object = NewObject();
    ASSERT_TRUE(object);
    // The count starts at 1, the test's own reference, and each successful query below has to add
    // exactly one.
    ASSERT_EQ(1u, References(object.Get()));

    ComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IUnknown, &unknown));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(2u, References(object.Get()));

    ComPtr<IAdviseSink> sink;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IAdviseSink, &sink));
    ASSERT_TRUE(sink);
    EXPECT_EQ(3u, References(object.Get()));
    // The object answers IUnknown with the pointer of its advise sink base. COM requires the same
    // IUnknown pointer whichever interface is asked, so this choice must not vary between queries.
    EXPECT_EQ(static_cast<IUnknown*>(sink.Get()), unknown.Get());
    // A report object pointer cast to IUnknown is therefore not the identity pointer. Code that
    // compares two objects has to query both for IUnknown first.
    EXPECT_NE(static_cast<IUnknown*>(object.Get()), unknown.Get());

    // From the advise sink back to the report object interface: the pointer
    // the enumerator handed out.
    ComPtr<IRvXObject> again;
    ASSERT_EQ(S_OK, sink->QueryInterface(__uuidof(rv::IRvXObject), &again));
    EXPECT_EQ(object.Get(), again.Get());
    EXPECT_EQ(4u, References(object.Get()));

    ComPtr<IUnknown> unknownFromSink;
    ASSERT_EQ(S_OK, sink->QueryInterface(IID_IUnknown, &unknownFromSink));
    EXPECT_EQ(unknown.Get(), unknownFromSink.Get());
    EXPECT_EQ(5u, References(object.Get()));

    // Each reference handed out is released by its holder.
    unknown.Reset();
    // Four queried references go here, which takes the count from 5 back to 1.
    unknownFromSink.Reset();
    sink.Reset();
    again.Reset();
    EXPECT_EQ(1u, References(object.Get()));
}

TEST_F(ReportObject, OtherInterfacesRefusedWithNullOut) {
    // IAdviseSink2 derives from IAdviseSink, yet only the base is answered. The list also holds
    // interfaces of the rv namespace that the object does not offer.
    const IID* const refused[] = {&IID_IDispatch,          &IID_IClassFactory,    &IID_IDataObject,
                                  &IID_IOleObject,         &IID_IViewObject2,     &IID_IPersistStream,
                                  &IID_IMarshal,           &IID_IAdviseSink2,     &__uuidof(rv::IRvXInterface),
                                  &__uuidof(rv::IRvXEnumObjects), &__uuidof(rv::IRvBase),     &__uuidof(rv::IRvXObjectNtfySink),
                                  &GUID_NULL};
    auto object = NewObject();
    ASSERT_TRUE(object);
    ComPtr<IAdviseSink> sink;
    ASSERT_EQ(S_OK, object.As(&sink));
    ASSERT_TRUE(sink);
    for (const IID* iid : refused) {
        // The two pointers reach QueryInterface through different bases, so a refusal has to hold
        // for both.
        for (IUnknown* through : {static_cast<IUnknown*>(object.Get()), static_cast<IUnknown*>(sink.Get())}) {
            SCOPED_TRACE(testing::Message() << "interface " << std::hex << iid->Data1 << ", asked through "
                                            << (through == sink.Get() ? "the advise sink" : "the report object"));
            // Starting from a non-null sentinel shows that the refusal itself stores the null,
            // rather than leaving the pointer as it was.
            void* raw = Sentinel<void>();
            EXPECT_EQ(E_NOINTERFACE, through->QueryInterface(*iid, &raw));
            EXPECT_EQ(nullptr, raw);
            // Should a query hand out an interface after all, it is released here. The untouched
            // sentinel is no object and must not be.
            ComPtr<IUnknown> leaked =
                rvtest::Adopt(raw == Sentinel<void>() ? nullptr : static_cast<IUnknown*>(raw));
            // The references are the test's `object` and `sink`; a refusal that had added one
            // would show 3.
            EXPECT_EQ(2u, References(object.Get()));
        }
    }
    // These are the interfaces the object does answer, so the error comes from the null out
    // pointer alone, and no reference may be added before it is noticed.
    for (const IID* iid : {&IID_IUnknown, &IID_IAdviseSink, &__uuidof(rv::IRvXObject)})
        EXPECT_EQ(E_POINTER, object->QueryInterface(*iid, nullptr));
    EXPECT_EQ(2u, References(object.Get()));
}

}  // namespace
}  // namespace rvtest::report_object
