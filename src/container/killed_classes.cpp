#include "container/killed_classes.h"

#include <objbase.h>

#include <cwchar>
#include <iterator>

namespace rv {

namespace {

constexpr DWORD kCompatKillBit = 0x400;
constexpr wchar_t kCompatibilityFlags[] = L"Compatibility Flags";
const wchar_t* const kCompatibilityKeys[] = {
    L"SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility\\",
    L"SOFTWARE\\Microsoft\\Office\\Common\\COM Compatibility\\",
};

}  // namespace

bool IsClassKilled(REFCLSID clsid) {
    wchar_t guid[40] = {};
    if (!StringFromGUID2(clsid, guid, int(std::size(guid)))) return false;
    for (const wchar_t* base : kCompatibilityKeys) {
        wchar_t key[160] = {};
        if (wcslen(base) + wcslen(guid) >= std::size(key)) continue;
        wcscpy(key, base);
        wcscat(key, guid);
        DWORD flags = 0, size = sizeof flags;
        if (RegGetValueW(HKEY_LOCAL_MACHINE, key, kCompatibilityFlags, RRF_RT_REG_DWORD, nullptr, &flags, &size) ==
                ERROR_SUCCESS &&
            (flags & kCompatKillBit))
            return true;
    }
    return false;
}

}  // namespace rv
