// The report object's numbered options, the ribbon bitmaps among them.
#include "object/report_object_fixture.h"

namespace rvtest::report_object {
namespace {

// ---- Options -------------------------------------------------------------------

TEST_F(ReportObject, OptionTable) {
    struct Case {
        INT32 number;
        bool settable;
        bool readable;
        bool writesValue;  // when readable
        INT_PTR value;     // when readable and written
    };
    using namespace rv::RvOption;
    const Case cases[] = {
        {Language, true, false, false, 0},         {Debug, true, false, false, 0},
        {CatchWidth, true, false, false, 0},       {Placement, true, false, false, 0},
        {ResourceModule, true, false, false, 0},   {DeviceContext, true, false, false, 0},
        {UsableInCell, false, true, true, 1},      {UsableAsObject, false, true, true, 1},
        {HelpContext, false, true, true, 673},     {QueryAnsweredWithoutValue, false, true, false, 0},
        {QueryAnsweredOne, false, true, true, 1},  {RibbonSmallBitmap, false, true, true, 0},  // null without a module
        {RibbonLargeBitmap, false, true, true, 0},                                             // null without a module
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.number);
        auto object = NewObject();
        ASSERT_TRUE(object);
        auto expectAnswer = [&] {
            INT_PTR value = kSentinelValue;
            const HRESULT hr = object->GetOption(c.number, &value);
            if (!c.readable) {
                EXPECT_EQ(E_NOTIMPL, hr);
                EXPECT_EQ(kSentinelValue, value);
            } else {
                EXPECT_EQ(S_OK, hr);
                EXPECT_EQ(c.writesValue ? c.value : kSentinelValue, value);
            }
        };
        expectAnswer();
        // Values a host may send; the resource module's is a harmless handle.
        const INT_PTR sent = c.number == ResourceModule ? INT_PTR(0) : INT_PTR(0x77);
        EXPECT_EQ(c.settable ? S_OK : E_NOTIMPL, object->SetOption(c.number, sent));
        expectAnswer();
        EXPECT_EQ(c.settable ? S_OK : E_NOTIMPL, object->SetOption(c.number, 0));
        expectAnswer();
    }
}

TEST_F(ReportObject, UnknownOptionNumbersNotImplemented) {
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    auto known = [](INT32 n) {
        for (INT32 k : {1, 2, 3, 4, 5, 6, 7, 11, 13, 18, 26, 38, 39})
            if (n == k) return true;
        return false;
    };
    std::vector<INT32> numbers = {1000, 0x10007, -7, INT_MIN, INT_MAX};
    for (INT32 n = -1; n <= 45; ++n)
        if (!known(n)) numbers.push_back(n);
    for (INT32 n : numbers) {
        SCOPED_TRACE(testing::Message() << "option " << n);
        INT_PTR value = kSentinelValue;
        EXPECT_EQ(E_NOTIMPL, object->GetOption(n, &value));
        EXPECT_EQ(kSentinelValue, value);
        EXPECT_EQ(E_NOTIMPL, object->SetOption(n, 1));
    }
    // Nothing of the known options moved.
    EXPECT_EQ(1, OptionValue(object.Get(), rv::RvOption::UsableInCell));
    EXPECT_EQ(1, OptionValue(object.Get(), rv::RvOption::UsableAsObject));
    EXPECT_EQ(673, OptionValue(object.Get(), rv::RvOption::HelpContext));
    EXPECT_EQ(ResourceString(Resources(), IDS_OLECONT_DESCRIPTION), Descr(object.Get()));
}

TEST_F(ReportObject, RibbonBitmapsComeSizedFromTheResourceModule) {
    struct Case {
        INT32 option;
        const char* name;
        int size;
    };
    const Case cases[] = {{rv::RvOption::RibbonSmallBitmap, RES_OLECONT_RIBBON_SMALL, 16},
                          {rv::RvOption::RibbonLargeBitmap, RES_OLECONT_RIBBON_LARGE, 32}};
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The platform may or may not hand out one handle for every load of
        // a shared bitmap, so the bitmaps are compared by their pixels.
        const auto expected = static_cast<HBITMAP>(SharedImage(Resources(), c.name, IMAGE_BITMAP, c.size));
        ASSERT_NE(nullptr, expected);
        const std::vector<DWORD> expectedPixels = Pixels(expected);
        ASSERT_EQ(size_t(c.size * c.size), expectedPixels.size());

        const auto bitmap = reinterpret_cast<HBITMAP>(OptionValue(object.Get(), c.option));
        ASSERT_NE(nullptr, bitmap);
        EXPECT_EQ(OBJ_BITMAP, DWORD(GetObjectType(bitmap)));
        EXPECT_TRUE(SameSize(SIZE{c.size, c.size}, BitmapSize(bitmap)));
        EXPECT_EQ(expectedPixels, Pixels(bitmap));
    }

    for (const ForeignModule& module : ForeignModules()) {
        SCOPED_TRACE(module.name);
        auto bare = NewObject();
        ASSERT_TRUE(bare);
        ASSERT_EQ(S_OK, bare->SetOption(rv::RvOption::ResourceModule, INT_PTR(module.handle)));
        for (const Case& c : cases) EXPECT_EQ(0, OptionValue(bare.Get(), c.option)) << c.name;
    }
}

// A host may ask for the ribbon bitmaps on every repaint: every answer is the
// same handle, whichever object of the module is asked.
TEST_F(ReportObject, RibbonBitmapsAreLoadedOncePerModule) {
    auto first = NewObjectWithResources();
    auto second = NewObjectWithResources();
    ASSERT_TRUE(first && second);
    for (INT32 option : {rv::RvOption::RibbonSmallBitmap, rv::RvOption::RibbonLargeBitmap}) {
        SCOPED_TRACE(option);
        const INT_PTR handle = OptionValue(first.Get(), option);
        ASSERT_NE(0, handle);
        EXPECT_EQ(handle, OptionValue(first.Get(), option));
        EXPECT_EQ(handle, OptionValue(second.Get(), option));
    }
    EXPECT_NE(OptionValue(first.Get(), rv::RvOption::RibbonSmallBitmap),
              OptionValue(first.Get(), rv::RvOption::RibbonLargeBitmap));
}

// A host that destroys a ribbon bitmap after all is handed a live one the next
// time, with the same picture, and that one is shared again.
TEST_F(ReportObject, RibbonBitmapDestroyedByTheHostIsLoadedAgain) {
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    for (INT32 option : {rv::RvOption::RibbonSmallBitmap, rv::RvOption::RibbonLargeBitmap}) {
        SCOPED_TRACE(option);
        const auto first = reinterpret_cast<HBITMAP>(OptionValue(object.Get(), option));
        ASSERT_NE(nullptr, first);
        const SIZE size = BitmapSize(first);
        const std::vector<DWORD> pixels = Pixels(first);
        ASSERT_TRUE(DeleteObject(first));
        ASSERT_EQ(0u, DWORD(GetObjectType(first)));

        const auto again = reinterpret_cast<HBITMAP>(OptionValue(object.Get(), option));
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(DWORD(OBJ_BITMAP), DWORD(GetObjectType(again)));
        EXPECT_TRUE(SameSize(size, BitmapSize(again)));
        EXPECT_EQ(pixels, Pixels(again));
        EXPECT_EQ(reinterpret_cast<INT_PTR>(again), OptionValue(object.Get(), option));
    }
}

TEST_F(ReportObject, AnsweredOptionsWithNullOutGetEPointer) {
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    for (INT32 n : {rv::RvOption::UsableInCell, rv::RvOption::UsableAsObject, rv::RvOption::HelpContext, 26,
                    rv::RvOption::RibbonSmallBitmap, rv::RvOption::RibbonLargeBitmap})
        EXPECT_EQ(E_POINTER, object->GetOption(n, nullptr)) << "option " << n;
}

// Option 18 is answered without a value, so there is nothing to write through
// a null out pointer: the answer is S_OK as for any other.
TEST_F(ReportObject, OptionAnsweredWithoutAValueTakesANullOut) {
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    EXPECT_EQ(S_OK, object->GetOption(rv::RvOption::QueryAnsweredWithoutValue, nullptr));
}

}  // namespace
}  // namespace rvtest::report_object
