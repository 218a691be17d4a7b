/*
 * Makes the key named by an environment variable stand in for HKEY_CURRENT_USER in this process,
 * until the object is destroyed. The order matters: the scratch key is opened and the printers are
 * copied while the predefined key still means the real hive, and the override comes last. After
 * it, the copy would find the scratch key as its own source.
 */
#include "rvhost/user_hive.h"

#include <windows.h>

#include <vector>

#include "rvhost/error_texts.h"

namespace rvhost {

namespace {

// Where the system keeps the current user's printers: CreateDC finds a
// printer's driver and port by its name here.
constexpr const wchar_t* kUserPrinterKeys[] = {
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices",
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts",
};

// A source key that cannot be opened is skipped, so a user without printers is no error; a failed
// create or copy ends the work with its status.
LSTATUS CopyUserPrinters(HKEY scratch) {
    for (const wchar_t* path : kUserPrinterKeys) {
        rv::UniqueHkey source, target;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, source.Put()) != ERROR_SUCCESS) continue;
        LSTATUS status = RegCreateKeyExW(scratch, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, target.Put(), nullptr);
        if (status == ERROR_SUCCESS) status = RegCopyTreeW(source.Get(), nullptr, target.Get());
        if (status != ERROR_SUCCESS) return status;
    }
    return ERROR_SUCCESS;
}

}  // namespace

// A null key restores the system's own mapping.
UserHiveRedirection::~UserHiveRedirection() {
    if (m_redirected) RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
}

bool UserHiveRedirection::Apply(std::wstring* error) {
    // Asked without a buffer, the call returns the length including the zero, and 0 when the
    // variable is not set. For "abc" it gives 4, and the second call, which does not count the
    // zero, 3.
    const DWORD length = GetEnvironmentVariableW(kUserHiveVariable, nullptr, 0);
    if (length == 0) return true;
    std::vector<wchar_t> name(length);
    if (GetEnvironmentVariableW(kUserHiveVariable, name.data(), length) != length - 1 || name[0] == L'\0') {
        *error = std::wstring(kUserHiveVariable) + L" names no key";
        return false;
    }
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, name.data(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                     m_scratch.Put(), nullptr);
    if (status == ERROR_SUCCESS) status = CopyUserPrinters(m_scratch.Get());
    if (status == ERROR_SUCCESS) status = RegOverridePredefKey(HKEY_CURRENT_USER, m_scratch.Get());
    if (status != ERROR_SUCCESS) {
        *error = L"cannot take HKEY_CURRENT_USER\\" + std::wstring(name.data()) + L" as the current user's hive (" +
                 std::wstring(kUserHiveVariable) + L"): " + SystemMessage(DWORD(status));
        return false;
    }
    m_redirected = true;
    return true;
}

}  // namespace rvhost
