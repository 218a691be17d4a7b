// The conversions between UTF-16 and the ANSI code page or UTF-8, on Wine's
// own. The program runs under several locales (see CMakeLists.txt): the
// code-page cases apply where GetACP() is their code page.
#include <windows.h>

#include "common/text_conversions.h"
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

using rvtest::HexBytes;

// What the system's own ANSI functions make of a text: an edit control's
// text read with GetWindowTextA, as the ANSI dialogs read it.
std::string SystemAnsi(const std::wstring& text) {
    HWND edit = CreateWindowExW(0, L"Edit", text.c_str(), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!edit) {
        ADD_FAILURE() << "no edit control: " << GetLastError();
        return {};
    }
    char ansi[256] = {};
    const int length = GetWindowTextA(edit, ansi, int(sizeof ansi));
    DestroyWindow(edit);
    return std::string(ansi, std::size_t(length > 0 ? length : 0));
}

// Measured under Wine. Where the code page has the character, both
// conversions agree; where it has only a look-alike, the stored text gets the
// default character and the system's own conversion the look-alike.
TEST(TextConversions, AnsiWithoutAndWithBestFit) {
    RVTEST_SKIP_WITHOUT_DISPLAY();
    struct Case {
        UINT acp;
        std::wstring text;
        std::string ansi;
        std::string bestFit;
    };
    const Case cases[] = {
        {1252, L"a\u00E9\u20AC\u00A5", "a\xE9\x80\xA5", "a\xE9\x80\xA5"},
        {1252, L"\uFF3C", "?", "\\"},
        {1252, L"\uFF0F", "?", "/"},
        {1252, L"\uFF5E", "?", "~"},
        {1252, L"\u0416\u65E5", "??", "??"},
        {1251, L"\u0416\u0451", "\xC6\xB8", "\xC6\xB8"},
        {1251, L"\u00E9", "?", "e"},
        {1251, L"\uFF3C\uFF0F", "??", "\\/"},
        {1251, L"\u00A5", "?", "?"},
        {932, L"\u65E5\u0416", "\x93\xFA\x84\x47", "\x93\xFA\x84\x47"},
        {932, L"\uFF3C\uFF0F", "\x81\x5F\x81\x5E", "\x81\x5F\x81\x5E"},
        {932, L"\u00A5", "?", "\\"},
        {932, L"\u00E9", "?", "e"},
        {932, L"\u20AC", "?", "?"},
    };
    int applied = 0;
    for (const Case& c : cases) {
        if (c.acp != GetACP()) continue;
        ++applied;
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(HexBytes(c.ansi), HexBytes(rv::ToAnsi(c.text)));
        EXPECT_EQ(c.ansi.size(), rv::AnsiLength(c.text));
        EXPECT_EQ(HexBytes(c.bestFit), HexBytes(rv::ToAnsiWithBestFit(c.text)));
        EXPECT_EQ(HexBytes(SystemAnsi(c.text)), HexBytes(rv::ToAnsiWithBestFit(c.text)));
    }
    if (!applied) GTEST_SKIP() << "no case for code page " << GetACP();
}

TEST(TextConversions, AnsiBackToWide) {
    struct Case {
        UINT acp;  // 0: every code page
        std::string ansi;
        std::wstring text;
    };
    const Case cases[] = {
        {0, "", L""},
        {0, "a\\b?", L"a\\b?"},
        {1252, "\xE9\x80", L"\u00E9\u20AC"},
        {1251, "\xC6\xB8", L"\u0416\u0451"},
        {932, "\x81\x5F\x93\xFA\xB6", L"\uFF3C\u65E5\uFF76"},
    };
    for (const Case& c : cases) {
        if (c.acp && c.acp != GetACP()) continue;
        SCOPED_TRACE(HexBytes(c.ansi));
        EXPECT_EQ(c.text, rv::FromAnsi(c.ansi));
    }
}

TEST(TextConversions, Utf8BothWays) {
    struct Case {
        std::wstring text;
        std::string utf8;
    };
    const Case cases[] = {
        {L"", ""},
        {L"a\u00E9", "a\xC3\xA9"},
        {L"\u65E5\uFF3C", "\xE6\x97\xA5\xEF\xBC\xBC"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},  // a surrogate pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(HexBytes(c.utf8), HexBytes(rv::ToUtf8(c.text)));
        EXPECT_EQ(c.text, rv::FromUtf8(c.utf8));
    }
    // A lone surrogate is no character: the replacement character stands for it.
    EXPECT_EQ(HexBytes("\xEF\xBF\xBD"), HexBytes(rv::ToUtf8(L"\xD800")));
}

}  // namespace
