// Copies of the report object made by Clone.
#include "object/host_binding.h"
#include "object/report_object_fixture.h"

namespace rvtest::report_object {
namespace {

// ---- Copies -------------------------------------------------------------------

TEST_F(ReportObject, CloneIsADistinctObjectHeldOnce) {
    auto object = NewObject();
    ASSERT_TRUE(object);
    // Filled with a marker first, so that a Clone that answers S_OK without writing its out
    // pointer is caught before Adopt takes the value for a real reference.
    IRvXObject* raw = Sentinel<IRvXObject>();
    ASSERT_EQ(S_OK, object->Clone(&raw));
    ASSERT_NE(Sentinel<IRvXObject>(), raw);
    ComPtr<IRvXObject> copy = rvtest::Adopt(raw);
    ASSERT_TRUE(copy);

    EXPECT_NE(object.Get(), copy.Get());
    EXPECT_EQ(1u, References(copy.Get()));
    EXPECT_EQ(1u, References(object.Get()));
    // COM promises a stable pointer only for IUnknown, so two interface pointers that differ don't
    // yet prove two objects; the identities have to differ as well.
    ComPtr<IUnknown> originalIdentity, copyIdentity;
    ASSERT_EQ(S_OK, object.As(&originalIdentity));
    ASSERT_EQ(S_OK, copy.As(&copyIdentity));
    ASSERT_TRUE(originalIdentity && copyIdentity);
    EXPECT_NE(originalIdentity.Get(), copyIdentity.Get());
    // The copy answers for itself: its IRvXObject is the one handed out.
    ComPtr<IRvXObject> copyAgain;
    EXPECT_EQ(S_OK, copyIdentity.As(&copyAgain));
    EXPECT_EQ(copy.Get(), copyAgain.Get());

    EXPECT_EQ(E_POINTER, object->Clone(nullptr));
}

TEST_F(ReportObject, CloneTakesOverResourceModuleAndOptions) {
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    ComPtr<IRvXObject> copy;
    ASSERT_EQ(S_OK, object->Clone(&copy));
    ASSERT_TRUE(copy);

    EXPECT_EQ(L"OLECONT", Name(copy.Get()));
    EXPECT_EQ(ResourceString(Resources(), IDS_OLECONT_DESCRIPTION), Descr(copy.Get()));
    EXPECT_EQ(Tooltip(object.Get()), Tooltip(copy.Get()));
    EXPECT_EQ(Icon(object.Get()), Icon(copy.Get()));
    // These answers have to match as plain values; the two bitmaps below are compared by their
    // pixels, so the copy may answer with a handle of its own.
    for (INT32 n : {4, 5, 11, 26}) {
        SCOPED_TRACE(testing::Message() << "option " << n);
        EXPECT_EQ(OptionValue(object.Get(), n), OptionValue(copy.Get(), n));
    }
    for (INT32 n : {rv::RvOption::RibbonSmallBitmap, rv::RvOption::RibbonLargeBitmap}) {
        SCOPED_TRACE(testing::Message() << "option " << n);
        const std::vector<DWORD> original = Pixels(reinterpret_cast<HBITMAP>(OptionValue(object.Get(), n)));
        // Two bitmaps that could not be read would both give an empty list and compare equal.
        EXPECT_FALSE(original.empty());
        EXPECT_EQ(original, Pixels(reinterpret_cast<HBITMAP>(OptionValue(copy.Get(), n))));
    }
    // The query succeeds without writing, so the marker must survive it. The refused options below
    // reuse the same variable and must leave it alone too.
    INT_PTR value = kSentinelValue;
    EXPECT_EQ(S_OK, copy->GetOption(rv::RvOption::QueryAnsweredWithoutValue, &value));
    EXPECT_EQ(kSentinelValue, value);
    for (INT32 n : {1, 2, 3, 6, 7, 13, 0, 40}) {
        EXPECT_EQ(E_NOTIMPL, copy->GetOption(n, &value)) << "option " << n;
        EXPECT_EQ(kSentinelValue, value);
    }
    // S_OK and S_FALSE are both success codes, so the exact values are compared.
    EXPECT_EQ(S_OK, copy->PrintWaiting());
    EXPECT_EQ(S_FALSE, copy->PrintFinished());
}

TEST_F(ReportObject, CloneHasNoHostBindings) {
    auto object = NewObjectWithResources();
    HostBinding host;
    // A fatal failure inside the helper ends only the helper; the macro ends the test as well,
    // before the counts below are read from a half-made binding.
    ASSERT_NO_FATAL_FAILURE(BindToHost(object.Get(), host));
    auto& [engine, sink] = host;

    ComPtr<IRvXObject> copy;
    ASSERT_EQ(S_OK, object->Clone(&copy));
    ASSERT_TRUE(copy);
    // Two references are the test's own and the original's; a copy that had taken over the binding
    // would make it three.
    EXPECT_EQ(2, engine->References()) << "the copy took a base interface";
    EXPECT_EQ(2, sink->References()) << "the copy took the notification sink";

    // With the original gone the counts fall from 2 to 1, the test's own, while the copy is still
    // alive.
    object.Reset();
    EXPECT_EQ(1, engine->References());
    EXPECT_EQ(1, sink->References());
    EXPECT_EQ(ResourceString(Resources(), IDS_OLECONT_DESCRIPTION), Descr(copy.Get()));

    // Bound on its own, the copy holds its own reference and gives it back.
    EXPECT_EQ(S_OK, copy->SetRVJob(kJob, engine.Get()));
    EXPECT_EQ(2, engine->References());
    copy.Reset();
    EXPECT_EQ(1, engine->References());
}

TEST_F(ReportObject, CopiesOfCopiesLiveIndependently) {
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    ComPtr<IRvXObject> copy, copyOfCopy;
    ASSERT_EQ(S_OK, object->Clone(&copy));
    ASSERT_TRUE(copy);
    ASSERT_EQ(S_OK, copy->Clone(&copyOfCopy));
    ASSERT_TRUE(copyOfCopy);
    EXPECT_NE(copy.Get(), copyOfCopy.Get());
    EXPECT_NE(object.Get(), copyOfCopy.Get());
    EXPECT_EQ(1u, References(copy.Get()));
    EXPECT_EQ(1u, References(copyOfCopy.Get()));

    // The original goes first; the copies go on answering.
    const std::wstring description = ResourceString(Resources(), IDS_OLECONT_DESCRIPTION);
    object.Reset();
    EXPECT_EQ(description, Descr(copy.Get()));
    EXPECT_EQ(description, Descr(copyOfCopy.Get()));

    // A setting of one copy does not reach the other.
    ASSERT_EQ(S_OK, copy->SetOption(rv::RvOption::ResourceModule, 0));
    // The description comes from the resource module, so clearing that option empties it for this
    // copy, while the second copy, made from this one, still has its own setting.
    EXPECT_EQ(L"", Descr(copy.Get()));
    EXPECT_EQ(description, Descr(copyOfCopy.Get()));
    EXPECT_EQ(L"OLECONT", Name(copyOfCopy.Get()));
}

}  // namespace
}  // namespace rvtest::report_object
