// The values of the list of recently used files as other programs may have
// left them in the current user's registry (redirected to a scratch key of
// this test's own): read without a dialog, a display or a server.
#include "config/recent_files.h"

#include <string>
#include <vector>

#include "common/holders.h"
#include "support/test_support.h"

namespace {

// For each test the current user's hive is a scratch key of the
// real one, named after the process.
class RecentFileValues : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, m_name.c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, m_scratch.Put(), nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CURRENT_USER, m_scratch.Get()));
    }
    void TearDown() override {
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        m_scratch.Reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, m_name.c_str());
    }

private:
    const std::wstring m_name = L"Software\\rvtest_recent_files_" + std::to_wstring(GetCurrentProcessId());
    rv::UniqueHkey m_scratch;
};

// Values as other programs may have left them, read straight from the
// (redirected) current user's key.
TEST_F(RecentFileValues, AreReadTerminatedCappedAndOnlyAsText) {
    rv::UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, rv::kRecentFilesKey, 0, nullptr, 0, KEY_SET_VALUE,
                                             nullptr, key.Put(), nullptr));
    const auto raw = [&](int number, DWORD type, const void* data, size_t bytes) {
        RegSetValueExW(key.Get(), rv::RecentFileValueName(number).c_str(), 0, type, static_cast<const BYTE*>(data),
                       DWORD(bytes));
    };
    const wchar_t unterminated[] = {L'C', L':', L'\\', L'a', L'.', L'b', L'm', L'p'};
    raw(1, REG_SZ, unterminated, sizeof unterminated);
    const wchar_t odd[] = L"C:\\b.bmp";
    raw(2, REG_SZ, odd, sizeof odd - 1);  // an odd byte count
    const wchar_t inner[] = L"C:\\c.bmp\0rest";
    raw(3, REG_SZ, inner, sizeof inner);
    const std::wstring tooLong(rv::kRecentFileMaxChars + 1, L'x');
    raw(4, REG_SZ, tooLong.c_str(), (tooLong.size() + 1) * sizeof(wchar_t));
    const std::wstring longest(rv::kRecentFileMaxChars, L'y');
    raw(5, REG_SZ, longest.c_str(), (longest.size() + 1) * sizeof(wchar_t));
    raw(6, REG_EXPAND_SZ, L"%TEMP%\\d.bmp", sizeof L"%TEMP%\\d.bmp");
    const BYTE binary[] = {'e', 0, '.', 0, 'b', 0, 0, 0};
    raw(7, REG_BINARY, binary, sizeof binary);
    raw(8, REG_SZ, L"", sizeof L"");

    EXPECT_EQ((std::vector<std::wstring>{L"C:\\a.bmp", L"C:\\b.bmp", L"C:\\c.bmp", longest}), rv::LoadRecentFiles());
}

}  // namespace
