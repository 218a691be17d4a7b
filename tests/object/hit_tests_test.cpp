// The report object's hit tests against the frame of the latest Show: the
// tables of points around a frame, under the identity mapping, a scaled one
// and one whose y axis points up; the empty frame before the first Show; the
// edges of the int32 range; device contexts that cannot convert.
#include <climits>
#include <string>
#include <vector>

#include "common/module_object.h"
#include "object/report_object.h"

#include "support/test_support.h"

namespace rv {
// Sets what the latest Show would have left.
struct ReportObjectTestAccess {
    static void SetWorkspace(RvXOleContainerObject& object, const RECT& frame) { object.m_rcWorkspace = frame; }
};
}  // namespace rv

namespace {

using Microsoft::WRL::ComPtr;
using rv::ReportObjectTestAccess;
using rv::RvXOleContainerObject;

// The frame of the tables in device units, and the catch width.
constexpr RECT kDeviceFrame{10, 10, 110, 60};
constexpr INT32 kCatch = 3;

// A mapping of a device context and how the tables' device coordinates read
// in its logical ones.
struct Mapping {
    const char* name;
    void (*apply)(HDC dc);
    POINT (*toLogical)(POINT device);
};

const Mapping kMappings[] = {
    {"identity", [](HDC) {}, [](POINT p) { return p; }},
    // Two logical units to one device unit, the logical origin at device (-7, 5).
    {"scaled",
     [](HDC dc) {
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowExtEx(dc, 2, 2, nullptr);
         SetViewportExtEx(dc, 1, 1, nullptr);
         SetViewportOrgEx(dc, -7, 5, nullptr);
     },
     [](POINT p) { return POINT{2 * (p.x + 7), 2 * (p.y - 5)}; }},
    // y grows upwards from device row 100.
    {"y up",
     [](HDC dc) {
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowExtEx(dc, 1, 1, nullptr);
         SetViewportExtEx(dc, 1, -1, nullptr);
         SetViewportOrgEx(dc, 0, 100, nullptr);
     },
     [](POINT p) { return POINT{p.x, 100 - p.y}; }},
};

// The logical frame whose corners land on the device frame's corners, given
// as (Left, Top) and (Right, Bottom) in that order.
RECT LogicalFrame(const Mapping& mapping, const RECT& device) {
    const POINT a = mapping.toLogical({device.left, device.top});
    const POINT b = mapping.toLogical({device.right, device.bottom});
    return {a.x, a.y, b.x, b.y};
}

struct PointCase {
    POINT device;
    HRESULT expected;
};

class HitTests : public ::testing::Test {
protected:
    void SetUp() override {
        referencesBefore_ = rv::g_nObjects;
        // CreateNew hands over a reference of its own (MinGW's ComPtr::Attach
        // would add another, and the object would never go).
        object_ = rvtest::Adopt(RvXOleContainerObject::CreateNew());
        ASSERT_TRUE(object_);
        dc_.Reset(CreateCompatibleDC(nullptr));
        ASSERT_TRUE(dc_);
    }
    void TearDown() override {
        object_.Reset();
        EXPECT_EQ(referencesBefore_, rv::g_nObjects) << "the test's report object was not released";
    }
    RvXOleContainerObject& Object() { return *static_cast<RvXOleContainerObject*>(object_.Get()); }
    void SetFrame(const RECT& frame, INT32 catchWidth) {
        ReportObjectTestAccess::SetWorkspace(Object(), frame);
        ASSERT_EQ(S_OK, object_->SetOption(rv::RvOption::CatchWidth, catchWidth));
    }
    static std::string Where(POINT p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

    LONG referencesBefore_ = 0;
    ComPtr<rv::IRvXObject> object_;
    rv::UniqueDC dc_;
};

TEST_F(HitTests, OnObjectIsTheBandAroundTheBorder) {
    const PointCase cases[] = {
        {{9, 30}, S_OK},   {{13, 30}, S_OK},    {{113, 30}, S_OK},  {{50, 12}, S_OK},  {{50, 57}, S_OK},
        {{7, 30}, S_OK},   {{107, 30}, S_OK},   {{7, 7}, S_OK},     {{113, 63}, S_OK}, {{6, 30}, S_FALSE},
        {{114, 30}, S_FALSE}, {{50, 30}, S_FALSE}, {{50, 64}, S_FALSE}, {{14, 30}, S_FALSE}, {{50, 6}, S_FALSE},
    };
    for (const Mapping& mapping : kMappings) {
        SCOPED_TRACE(mapping.name);
        rv::SavedDC saved(dc_.Get());
        mapping.apply(dc_.Get());
        SetFrame(LogicalFrame(mapping, kDeviceFrame), kCatch);
        for (const PointCase& c : cases)
            EXPECT_EQ(c.expected, object_->OnObject(dc_.Get(), mapping.toLogical(c.device))) << Where(c.device);
    }
}

TEST_F(HitTests, WithoutCatchWidthOnlyTheFourEdgeLinesAreOn) {
    const PointCase cases[] = {
        {{10, 30}, S_OK},  {{110, 30}, S_OK},   {{50, 10}, S_OK},   {{50, 60}, S_OK},    {{10, 10}, S_OK},
        {{110, 60}, S_OK}, {{11, 30}, S_FALSE}, {{9, 30}, S_FALSE}, {{111, 30}, S_FALSE}, {{50, 61}, S_FALSE},
        {{50, 30}, S_FALSE}, {{109, 59}, S_FALSE},
    };
    for (const Mapping& mapping : kMappings) {
        SCOPED_TRACE(mapping.name);
        rv::SavedDC saved(dc_.Get());
        mapping.apply(dc_.Get());
        SetFrame(LogicalFrame(mapping, kDeviceFrame), 0);
        for (const PointCase& c : cases)
            EXPECT_EQ(c.expected, object_->OnObject(dc_.Get(), mapping.toLogical(c.device))) << Where(c.device);
    }
}

TEST_F(HitTests, InObjectAndOnMouseMoveCountLeftAndTopInRightAndBottomOut) {
    const PointCase cases[] = {
        {{10, 10}, S_OK},     {{109, 59}, S_OK},   {{50, 30}, S_OK},   {{110, 30}, S_FALSE},
        {{30, 60}, S_FALSE}, {{9, 30}, S_FALSE}, {{50, 9}, S_FALSE}, {{110, 60}, S_FALSE},
    };
    for (const Mapping& mapping : kMappings) {
        SCOPED_TRACE(mapping.name);
        rv::SavedDC saved(dc_.Get());
        mapping.apply(dc_.Get());
        SetFrame(LogicalFrame(mapping, kDeviceFrame), kCatch);
        for (const PointCase& c : cases) {
            const POINT logical = mapping.toLogical(c.device);
            EXPECT_EQ(c.expected, object_->InObject(dc_.Get(), logical)) << Where(c.device);
            const HCURSOR sentinel = reinterpret_cast<HCURSOR>(0x5E7);
            HCURSOR cursor = sentinel;
            EXPECT_EQ(c.expected, object_->OnMouseMove(dc_.Get(), logical, &cursor)) << Where(c.device);
            EXPECT_EQ(sentinel, cursor) << "the cursor was written";
            EXPECT_EQ(S_FALSE, object_->OnMouseLButton(dc_.Get(), logical, nullptr));
        }
    }
}

TEST_F(HitTests, AFrameGivenEitherWayUpIsTheSameFrame) {
    // Under the y-up mapping a host may give the frame with its top above
    // its bottom in logical units or below it: both are the same rectangle.
    const Mapping& yUp = kMappings[2];
    yUp.apply(dc_.Get());
    const RECT given = LogicalFrame(yUp, kDeviceFrame);
    const RECT turned{given.left, given.bottom, given.right, given.top};
    const POINT inside = yUp.toLogical({50, 30});
    const POINT onBottomEdge = yUp.toLogical({50, 58});
    for (const RECT& frame : {given, turned}) {
        SetFrame(frame, kCatch);
        EXPECT_EQ(S_OK, object_->InObject(dc_.Get(), inside));
        EXPECT_EQ(S_FALSE, object_->OnObject(dc_.Get(), inside));
        EXPECT_EQ(S_OK, object_->OnObject(dc_.Get(), onBottomEdge));
    }
}

TEST_F(HitTests, BeforeTheFirstShowTheFrameIsEmptyAtTheOrigin) {
    ASSERT_EQ(S_OK, object_->SetOption(rv::RvOption::CatchWidth, kCatch));
    const PointCase onObject[] = {
        {{0, 0}, S_OK}, {{3, -3}, S_OK}, {{-3, 3}, S_OK}, {{4, 0}, S_FALSE}, {{0, -4}, S_FALSE},
    };
    for (const PointCase& c : onObject)
        EXPECT_EQ(c.expected, object_->OnObject(dc_.Get(), c.device)) << Where(c.device);
    for (POINT p : {POINT{0, 0}, POINT{1, 1}, POINT{-1, -1}})
        EXPECT_EQ(S_FALSE, object_->InObject(dc_.Get(), p)) << Where(p);
}

TEST_F(HitTests, TheEdgesOfTheInt32RangeDoNotOverflow) {
    const RECT everything{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    struct Case {
        RECT frame;
        INT32 catchWidth;
        POINT point;
        HRESULT onObject;
        HRESULT inObject;
    };
    const Case cases[] = {
        {everything, 0, {0, 0}, S_FALSE, S_OK},
        {everything, 0, {INT_MAX, 0}, S_OK, S_FALSE},
        {everything, 0, {INT_MIN, INT_MIN}, S_OK, S_OK},
        {everything, INT_MAX, {0, 0}, S_OK, S_OK},
        {everything, INT_MAX, {INT_MIN, 0}, S_OK, S_OK},
        {{0, 0, 0, 0}, INT_MAX, {INT_MIN, 0}, S_FALSE, S_FALSE},
        {{0, 0, 0, 0}, INT_MAX, {INT_MAX, INT_MAX}, S_OK, S_FALSE},
        {kDeviceFrame, INT_MIN, {50, 30}, S_FALSE, S_OK},
        {kDeviceFrame, INT_MIN, {10, 10}, S_FALSE, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame.left << "," << c.frame.top << "," << c.frame.right
                                        << "," << c.frame.bottom << " catch " << c.catchWidth << " at "
                                        << Where(c.point));
        SetFrame(c.frame, c.catchWidth);
        EXPECT_EQ(c.onObject, object_->OnObject(dc_.Get(), c.point));
        EXPECT_EQ(c.inObject, object_->InObject(dc_.Get(), c.point));
    }
}

TEST_F(HitTests, TheFrameIsTheRectangleOfTheLatestShow) {
    ASSERT_EQ(S_OK, object_->SetOption(rv::RvOption::CatchWidth, kCatch));
    const RECT first = kDeviceFrame;
    const RECT second{200, 100, 300, 150};
    object_->Show(dc_.Get(), &first, 0, nullptr, 0, rv::kDestinationPlaceholder, false);
    EXPECT_EQ(S_OK, object_->InObject(dc_.Get(), {50, 30}));
    EXPECT_EQ(S_OK, object_->OnObject(dc_.Get(), {9, 30}));
    EXPECT_EQ(S_FALSE, object_->InObject(dc_.Get(), {250, 120}));
    object_->Show(dc_.Get(), &second, 0, nullptr, 0, rv::kDestinationPlaceholder, false);
    EXPECT_EQ(S_FALSE, object_->InObject(dc_.Get(), {50, 30}));
    EXPECT_EQ(S_FALSE, object_->OnObject(dc_.Get(), {9, 30}));
    EXPECT_EQ(S_OK, object_->InObject(dc_.Get(), {250, 120}));
    EXPECT_EQ(S_OK, object_->OnObject(dc_.Get(), {200, 120}));
    // The catch width counts device units of the hit test's context: four
    // logical units left of the frame are two device units under a mapping
    // that halves them.
    EXPECT_EQ(S_FALSE, object_->OnObject(dc_.Get(), {196, 120}));
    kMappings[1].apply(dc_.Get());
    EXPECT_EQ(S_OK, object_->OnObject(dc_.Get(), {196, 120}));
}

TEST_F(HitTests, ADeviceContextThatCannotConvertHitsNothing) {
    SetFrame(kDeviceFrame, kCatch);
    const HDC invalid = reinterpret_cast<HDC>(0x7A5C0);
    for (HDC dc : {HDC(nullptr), invalid}) {
        EXPECT_EQ(S_FALSE, object_->InObject(dc, {50, 30}));
        EXPECT_EQ(S_FALSE, object_->OnObject(dc, {10, 30}));
        EXPECT_EQ(S_FALSE, object_->OnMouseMove(dc, {50, 30}, nullptr));
    }
}

}  // namespace
