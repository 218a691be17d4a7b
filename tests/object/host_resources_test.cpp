// Strings of the host's resource module as the report object reads them.
#include "common/host_resource_ids.h"
#include "object/host_resources.h"

#include <string>

#include "support/test_support.h"

namespace {

// The module is loaded once and shared by the tests of the suite. SetUp stops each test when that
// load failed, because LoadStringW with a null module would read the test program's own strings
// instead.
class HostStrings : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_resources = LoadLibraryW(rvtest::BesideExe(rvtest::kResourceFile).c_str()); }
    static void TearDownTestSuite() { FreeLibrary(s_resources); }
    void SetUp() override { ASSERT_NE(nullptr, s_resources); }

    // The whole string as the resource module holds it.
    static std::wstring Whole(UINT id) {
        const wchar_t* text = nullptr;
        // With a buffer size of 0, LoadStringW stores a pointer to the resource's own text and
        // returns its length. That text need not end in a zero, so the copy must go by the length.
        const int length = LoadStringW(s_resources, id, reinterpret_cast<LPWSTR>(&text), 0);
        return length > 0 ? std::wstring(text, std::size_t(length)) : std::wstring();
    }

    static HMODULE s_resources;
};

HMODULE HostStrings::s_resources = nullptr;

TEST_F(HostStrings, LongerStringsAreCutTo255Characters) {
    const std::wstring whole = Whole(IDS_HOST_LONG_TEXT);
    ASSERT_EQ(300u, whole.size());
    const std::wstring read = rv::MyLoadStr(s_resources, IDS_HOST_LONG_TEXT);
    EXPECT_EQ(255u, read.size());
    // Of the 300 characters the first 255 come back and the last 45 are dropped.
    EXPECT_EQ(whole.substr(0, 255), read);
}

TEST_F(HostStrings, ShorterStringsComeWhole) {
    for (UINT id : {IDS_OLECONT_DESCRIPTION, IDS_OLECONT_TOOLTIP, IDS_OLECONT_FILEDLG_FILTER}) {
        SCOPED_TRACE(id);
        const std::wstring whole = Whole(id);
        // A missing string would read as empty on both sides and pass the comparison, so emptiness
        // is ruled out first.
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(whole, rv::MyLoadStr(s_resources, id));
    }
}

TEST_F(HostStrings, WhatCannotBeReadIsEmpty) {
    struct Case {
        const char* name;
        HMODULE module;
        UINT id;
    };
    // Each case fails at another point: the identifier, the module handle, or the module's
    // contents. All must give an empty string.
    const Case cases[] = {
        {"missing identifier", s_resources, 2202},
        {"identifier 0", s_resources, 0},
        {"no module", nullptr, IDS_OLECONT_DESCRIPTION},
        {"a module without these strings", GetModuleHandleW(L"kernel32.dll"), IDS_OLECONT_DESCRIPTION},
        {"not a module", rvtest::Sentinel<HINSTANCE__>(), IDS_OLECONT_DESCRIPTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(L"", rv::MyLoadStr(c.module, c.id));
    }
}

}  // namespace
