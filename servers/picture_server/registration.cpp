#include "picture_server/registration.h"

#include <cwchar>
#include <string>

#include "common/holders.h"
#include "picture_server/picture_server_ids.h"

namespace picture_server {

namespace {

using Key = rv::UniqueHkey;

HRESULT FromStatus(LONG status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// Sets the string value `name` of `key` (the default value for null).
HRESULT SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return FromStatus(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes));
}

// Creates `path` under HKEY_CLASSES_ROOT and sets its value `name` (the
// default value for null) to `value`; a null value leaves the key empty.
HRESULT WriteKey(const std::wstring& path, const wchar_t* name, const wchar_t* value) {
    Key key;
    LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                  nullptr, key.Put(), nullptr);
    if (status != ERROR_SUCCESS || !value) return FromStatus(status);
    return SetString(key.Get(), name, value);
}

// The string value `name` of `key`, or false when there is none.
bool ReadValue(HKEY key, const wchar_t* name, std::wstring& out) {
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ) return false;
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // The value may or may not carry its terminator; the text ends at the first.
    value.resize(wcsnlen(value.c_str(), bytes / sizeof(wchar_t)));
    out = std::move(value);
    return true;
}

bool KeyIsEmpty(HKEY key) {
    DWORD subkeys = 0, values = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    return subkeys == 0 && values == 0;
}

// A ProgID key belongs to the server when its CLSID names the server's class.
bool ProgIdIsOurs(const wchar_t* progId) {
    Key key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::wstring(progId) + L"\\CLSID").c_str(), 0, KEY_QUERY_VALUE,
                      key.Put()) != ERROR_SUCCESS)
        return false;
    std::wstring clsid;
    return ReadValue(key.Get(), nullptr, clsid) && _wcsicmp(clsid.c_str(), kClsidPictureText) == 0;
}

HRESULT DeleteTree(const std::wstring& path) {
    const LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
        // RegDeleteTree empties the key; the key itself goes with RegDeleteKey.
        const LONG removed = RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
        return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(removed);
    }
    return FromStatus(status);
}

HRESULT DeleteValue(HKEY key, const wchar_t* name) {
    const LONG status = RegDeleteValueW(key, name);
    return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status);
}

// Deletes `path` when nothing is left in it.
HRESULT DeleteKeyIfEmpty(const std::wstring& path) {
    {
        Key key;
        const LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, key.Put());
        if (status == ERROR_FILE_NOT_FOUND) return S_OK;
        if (status != ERROR_SUCCESS) return FromStatus(status);
        if (!KeyIsEmpty(key.Get())) return S_OK;
    }
    const LONG status = RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
    return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status);
}

// An earlier registration took an extension's class and kept the one it
// replaced beside it: that class is the extension's again.
HRESULT GiveBackPreviousClass(HKEY key, std::wstring& current) {
    std::wstring previous;
    if (current != kProgId || !ReadValue(key, kPreviousClassValue, previous)) return S_OK;
    HRESULT hr = previous.empty() ? DeleteValue(key, nullptr) : SetString(key, nullptr, previous);
    if (SUCCEEDED(hr)) hr = DeleteValue(key, kPreviousClassValue);
    if (SUCCEEDED(hr)) current = previous;
    return hr;
}

// Offers the ProgID for an extension. An extension that names no class (or
// the server's) gets the ProgID as its class; one whose class belongs to
// another program keeps it, and the ProgID goes into its OpenWithProgids.
HRESULT RegisterExtension(const wchar_t* extension) {
    Key key;
    LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, extension, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.Put(), nullptr);
    if (status != ERROR_SUCCESS) return FromStatus(status);
    std::wstring current;
    ReadValue(key.Get(), nullptr, current);
    HRESULT hr = GiveBackPreviousClass(key.Get(), current);
    if (FAILED(hr)) return hr;
    if (current.empty() || current == kProgId) return SetString(key.Get(), nullptr, kProgId);
    return WriteKey(std::wstring(extension) + L"\\" + kOpenWithProgIdsKey, kProgId, L"");
}

// Takes back what registration gave an extension: the ProgID in its
// OpenWithProgids, and its class where that is still the server's (giving
// back a class an earlier registration replaced); keys left empty go.
HRESULT UnregisterExtension(const wchar_t* extension) {
    const std::wstring openWith = std::wstring(extension) + L"\\" + kOpenWithProgIdsKey;
    {
        Key key;
        const LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, openWith.c_str(), 0, KEY_SET_VALUE, key.Put());
        if (status == ERROR_SUCCESS) {
            HRESULT hr = DeleteValue(key.Get(), kProgId);
            if (FAILED(hr)) return hr;
        } else if (status != ERROR_FILE_NOT_FOUND) {
            return FromStatus(status);
        }
    }
    HRESULT hr = DeleteKeyIfEmpty(openWith);
    if (FAILED(hr)) return hr;
    {
        Key key;
        const LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, extension, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.Put());
        if (status == ERROR_FILE_NOT_FOUND) return S_OK;
        if (status != ERROR_SUCCESS) return FromStatus(status);
        std::wstring current;
        if (!ReadValue(key.Get(), nullptr, current) || current != kProgId) return S_OK;
        hr = GiveBackPreviousClass(key.Get(), current);
        if (FAILED(hr)) return hr;
        if (current == kProgId) {
            hr = DeleteValue(key.Get(), nullptr);
            if (FAILED(hr)) return hr;
        }
    }
    return DeleteKeyIfEmpty(extension);
}

// On 64-bit Windows each bitness has a class key of its own (the 32-bit ones
// under Wow6432Node), while the ProgIDs and the file extensions are shared.
// True when the server's class is registered in the view of the other
// bitness; on 32-bit Windows, which has one view, false once it is gone.
bool ClassRegisteredForTheOtherBitness() {
    constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    Key key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kClsidPictureText).c_str(), 0,
                         KEY_QUERY_VALUE | kOtherView, key.Put()) == ERROR_SUCCESS;
}

}  // namespace

HRESULT RegisterServer(const wchar_t* dllPath) {
    const std::wstring clsid = std::wstring(L"CLSID\\") + kClsidPictureText;
    const std::wstring miscStatus = std::to_wstring(kMiscStatus);
    const std::wstring icon = std::wstring(dllPath) + L",0";
    const struct {
        std::wstring path;
        const wchar_t* name;
        const wchar_t* value;
    } entries[] = {
        {clsid, nullptr, kUserTypeFull},
        {clsid + L"\\InprocServer32", nullptr, dllPath},
        {clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {clsid + L"\\ProgID", nullptr, kProgId},
        {clsid + L"\\VersionIndependentProgID", nullptr, kVersionIndependentProgId},
        {clsid + L"\\Insertable", nullptr, nullptr},
        {clsid + L"\\DefaultIcon", nullptr, icon.c_str()},
        {clsid + L"\\MiscStatus", nullptr, miscStatus.c_str()},
        {clsid + L"\\AuxUserType\\2", nullptr, kUserTypeShort},
        {clsid + L"\\AuxUserType\\3", nullptr, kUserTypeApplication},
        // name, menu flags, verb flags (shown on the container's menu)
        {clsid + L"\\Verb\\0", nullptr, L"&Open,0,2"},
        {clsid + L"\\Verb\\1", nullptr, L"&Reload from file,0,2"},
        {kProgId, nullptr, kUserTypeFull},
        {std::wstring(kProgId) + L"\\CLSID", nullptr, kClsidPictureText},
        {std::wstring(kProgId) + L"\\Insertable", nullptr, nullptr},
        {kVersionIndependentProgId, nullptr, kUserTypeFull},
        {std::wstring(kVersionIndependentProgId) + L"\\CLSID", nullptr, kClsidPictureText},
        {std::wstring(kVersionIndependentProgId) + L"\\CurVer", nullptr, kProgId},
    };
    for (const auto& entry : entries) {
        HRESULT hr = WriteKey(entry.path, entry.name, entry.value);
        if (FAILED(hr)) return hr;
    }
    for (const wchar_t* extension : kFileExtensions) {
        HRESULT hr = RegisterExtension(extension);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// The class goes; the ProgIDs and extensions go with it unless the server of
// the other bitness is still registered, which needs them as they are.
HRESULT UnregisterServer() {
    HRESULT result = DeleteTree(std::wstring(L"CLSID\\") + kClsidPictureText);
    if (ClassRegisteredForTheOtherBitness()) return result;
    for (const wchar_t* extension : kFileExtensions) {
        HRESULT hr = UnregisterExtension(extension);
        if (FAILED(hr)) result = hr;
    }
    for (const wchar_t* progId : {kProgId, kVersionIndependentProgId}) {
        if (!ProgIdIsOurs(progId)) continue;
        HRESULT hr = DeleteTree(progId);
        if (FAILED(hr)) result = hr;
    }
    return result;
}

}  // namespace picture_server
