// Run after every other test: nothing of ours is left in the current user's
// hive of the tests' prefix. Tests that write there redirect the hive to a
// scratch key of their own and remove it; the module's own key must never
// appear in the real one.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/holders.h"
#include "picture_server/picture_server_ids.h"

#include <string>

namespace {

TEST(PrefixUserHive, HoldsNothingOfTheModuleOrOfTheTests) {
    rv::UniqueHkey module;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Norvane", 0, KEY_READ, module.Put()))
        << "HKCU\\Software\\Norvane is in the prefix";

    // The sample server registered for the user alone (DllInstall "user")
    // is unregistered again.
    for (const std::wstring& key : {std::wstring(L"Software\\Classes\\") + picture_server::kProgId,
                                   std::wstring(L"Software\\Classes\\CLSID\\") + picture_server::kClsidPictureText}) {
        rv::UniqueHkey registered;
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, registered.Put()))
            << testing::PrintToString(key) << " is in the prefix";
    }

    // The tests' scratch keys are named "rvtest_...".
    rv::UniqueHkey software;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, software.Put()));
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD chars = 256;
        if (RegEnumKeyExW(software.Get(), i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        EXPECT_NE(0u, std::wstring(name).rfind(L"rvtest_", 0))
            << "a test's scratch key is left: HKCU\\Software\\" << testing::PrintToString(std::wstring(name));
    }
}

}  // namespace
