// Binding the report object to a host job and a notification sink: the
// references it holds on the host's interfaces.
#include "object/host_binding.h"
#include "object/report_object_fixture.h"

namespace rvtest::report_object {
namespace {

// ---- Job and sink binding --------------------------------------------------------

TEST_F(ReportObject, JobBindingHoldsOneReferenceOnTheEngine) {
    auto engine = HostEngine::Create();
    auto object = NewObject();
    ASSERT_TRUE(object);
    // The test's own reference is the baseline of 1, and a bound object raises it to 2.
    ASSERT_EQ(1, engine->References());

    EXPECT_EQ(S_OK, object->SetRVJob(kJob, engine.Get()));
    EXPECT_EQ(2, engine->References());
    // Binding the same engine again keeps one reference.
    EXPECT_EQ(S_OK, object->SetRVJob(kJob + 1, engine.Get()));
    // Only the job number changed. Taking the engine again without releasing the earlier reference
    // would give 3.
    EXPECT_EQ(2, engine->References());

    // A null base interface answers E_FAIL and still releases the engine held so far, so a failed
    // call does not mean that the old binding stays.
    EXPECT_EQ(E_FAIL, object->SetRVJob(0, nullptr));
    EXPECT_EQ(1, engine->References());
    // A job number without a base interface is stored, and still fails.
    EXPECT_EQ(E_FAIL, object->SetRVJob(kJob, nullptr));
    EXPECT_EQ(1, engine->References());

    // A binding that failed does not block a later one.
    EXPECT_EQ(S_OK, object->SetRVJob(kJob, engine.Get()));
    EXPECT_EQ(2, engine->References());
    object.Reset();
    EXPECT_EQ(1, engine->References());
}

TEST_F(ReportObject, RebindingReleasesTheOldEngine) {
    auto first = HostEngine::Create();
    auto second = HostEngine::Create();
    auto object = NewObject();
    ASSERT_TRUE(object);

    ASSERT_EQ(S_OK, object->SetRVJob(kJob, first.Get()));
    EXPECT_EQ(2, first->References());
    EXPECT_EQ(S_OK, object->SetRVJob(kJob, second.Get()));
    EXPECT_EQ(1, first->References());
    EXPECT_EQ(2, second->References());
    // Going back to an engine that was released earlier takes a new reference, and the second
    // engine drops from 2 to 1.
    EXPECT_EQ(S_OK, object->SetRVJob(kJob + 1, first.Get()));
    EXPECT_EQ(2, first->References());
    EXPECT_EQ(1, second->References());

    // Only the engine bound last may lose a reference here. If the second were released again, its
    // count would fall to 0.
    object.Reset();
    EXPECT_EQ(1, first->References());
    EXPECT_EQ(1, second->References());
}

TEST_F(ReportObject, NotificationSinkHoldsOneReference) {
    auto first = ObjectSink::Create();
    auto second = ObjectSink::Create();
    auto object = NewObject();
    ASSERT_TRUE(object);

    EXPECT_EQ(S_OK, object->SetNtfySink(first.Get()));
    EXPECT_EQ(2, first->References());
    // Setting the same sink again keeps the count at 2, as with the engine.
    EXPECT_EQ(S_OK, object->SetNtfySink(first.Get()));
    EXPECT_EQ(2, first->References());
    EXPECT_EQ(S_OK, object->SetNtfySink(second.Get()));
    EXPECT_EQ(1, first->References());
    EXPECT_EQ(2, second->References());
    // Clearing the sink answers S_OK, unlike SetRVJob, which answers E_FAIL for a null interface.
    EXPECT_EQ(S_OK, object->SetNtfySink(nullptr));
    EXPECT_EQ(1, second->References());

    EXPECT_EQ(S_OK, object->SetNtfySink(second.Get()));
    EXPECT_EQ(2, second->References());
    // Destroying the object releases the current sink; the first one was given up when it was
    // replaced and stays at 1.
    object.Reset();
    EXPECT_EQ(1, first->References());
    EXPECT_EQ(1, second->References());
    // Identity, options and drawing never talk to the sink.
    EXPECT_EQ(0, first->UpdateViews());
    EXPECT_EQ(0, second->UpdateViews());
}

TEST_F(ReportObject, KeepsNoHostInterfaceBeyondTheBoundOne) {
    auto object = NewObjectWithResources();
    HostBinding host;
    // An ASSERT inside BindToHost returns only from that helper, so this macro is needed to stop
    // the test as well. The engine offers every interface, so a query the object makes on it can
    // succeed, and a reference kept from one would show in the counts below.
    ASSERT_NO_FATAL_FAILURE(BindToHost(object.Get(), host));
    auto& [engine, sink] = host;

    // A host's round of questions about a bound object.
    EXPECT_EQ(L"OLECONT", Name(object.Get()));
    EXPECT_FALSE(Descr(object.Get()).empty());
    EXPECT_FALSE(Tooltip(object.Get()).empty());
    EXPECT_NE(nullptr, Icon(object.Get()));
    // The answers from here on are ignored; the calls only give the object occasions to take
    // references.
    for (INT32 n : {4, 5, 11, 26, 38, 39}) OptionValue(object.Get(), n);
    bool flag = false;
    object->IsProjectSupported(1, &flag);
    object->IsSetFontSupported(&flag);
    object->ResetPrintState();
    object->PrintWaiting();
    object->AllowPageBreak();
    object->GetErrorcode();
    RECT rect{0, 0, 100, 100};
    object->GetTrueRec(&rect);
    {
        // The inner scope releases the clone before the counts are read, so a reference that the
        // clone holds only while it lives does not add to them.
        ComPtr<IRvXObject> copy;
        ASSERT_EQ(S_OK, object->Clone(&copy));
    }

    EXPECT_EQ(2, engine->References()) << "the test's and the object's";
    EXPECT_EQ(2, sink->References()) << "the test's and the object's";
    // A reference that the object took and never gave back would leave a count above 1 here.
    object.Reset();
    EXPECT_EQ(1, engine->References());
    EXPECT_EQ(1, sink->References());
}

}  // namespace
}  // namespace rvtest::report_object
