// The identifiers bound to the host interfaces, checked against the values the
// host publishes, read by the platform's own parser.
#include <objbase.h>

#include <algorithm>
#include <iterator>

#include "common/host_interfaces.h"
#include <gtest/gtest.h>

namespace {

struct PublishedId {
    const char* name;
    const GUID* bound;
    const wchar_t* text;
};

const PublishedId kHostFamily[] = {
    {"module class", &rv::CLSID_OleContainerModule, L"{3CBAE4E0-8880-11D2-96A3-0060086FEFD4}"},
    {"IRvXInterface", &__uuidof(rv::IRvXInterface), L"{3CBAE4E1-8880-11D2-96A3-0060086FEFD4}"},
    {"IRvXEnumObjects", &__uuidof(rv::IRvXEnumObjects), L"{3CBAE4E8-8880-11D2-96A3-0060086FEFD4}"},
    {"IRvXObject", &__uuidof(rv::IRvXObject), L"{3CBAE4E9-8880-11D2-96A3-0060086FEFD4}"},
    {"IRvCoordinatePackage", &__uuidof(rv::IRvCoordinatePackage), L"{3CBAE4F0-8880-11D2-96A3-0060086FEFD4}"},
    {"IRvFont", &__uuidof(rv::IRvFont), L"{3CBAE4F2-8880-11D2-96A3-0060086FEFD4}"},
    {"IRV20", &__uuidof(rv::IRV20), L"{3CBAE4F3-8880-11D2-96A3-0060086FEFD4}"},
    {"IRvNtfySink", &__uuidof(rv::IRvNtfySink), L"{3CBAE4F4-8880-11D2-96A3-0060086FEFD4}"},
    {"IRvNtfySink2", &__uuidof(rv::IRvNtfySink2), L"{3CBAE4F6-8880-11D2-96A3-0060086FEFD4}"},
};

TEST(InterfaceIds, MatchThePublishedValues) {
    for (const PublishedId& id : kHostFamily) {
        SCOPED_TRACE(id.name);
        GUID published{};
        ASSERT_EQ(S_OK, CLSIDFromString(id.text, &published));
        EXPECT_TRUE(IsEqualGUID(published, *id.bound));
    }
}

// A pointer's type and the identifier it is asked with are the same thing.
TEST(InterfaceIds, FollowTheType) {
    rv::IRvXObject** object = nullptr;
    EXPECT_TRUE(IsEqualGUID(__uuidof(rv::IRvXObject), __uuidof(**object)));
    EXPECT_TRUE(IsEqualGUID(__uuidof(rv::IRvXObject*), __uuidof(rv::IRvXObject)));
}

// The two interfaces the host hands in carry the stand-in's own identifiers,
// outside the host's family, and differ from each other.
TEST(InterfaceIds, HandedInInterfacesStayOutOfTheHostFamily) {
    const GUID& family = rv::CLSID_OleContainerModule;
    for (const GUID* id : {&__uuidof(rv::IRvBase), &__uuidof(rv::IRvXObjectNtfySink)}) {
        const bool inFamily = (id->Data1 & 0xFFFFFF00u) == (family.Data1 & 0xFFFFFF00u) &&
                              id->Data2 == family.Data2 && id->Data3 == family.Data3 &&
                              std::equal(std::begin(id->Data4), std::end(id->Data4), std::begin(family.Data4));
        EXPECT_FALSE(inFamily) << std::hex << id->Data1;
        EXPECT_FALSE(IsEqualGUID(*id, GUID_NULL));
    }
    EXPECT_FALSE(IsEqualGUID(__uuidof(rv::IRvBase), __uuidof(rv::IRvXObjectNtfySink)));
}

}  // namespace
