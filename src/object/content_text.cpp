/*
 * Prepares the strings an object's content is built from: it strips characters a record cannot
 * hold, turns a VARIANT into text, tests a name against the disk and cuts a path to its last part.
 * The functions share no state and need no order of calls. An unsuitable name or value gives false
 * or an empty string, not an error code.
 */
#include "object/content_text.h"

#include <algorithm>

#include "common/holders.h"

namespace rv {

namespace {

// Characters that would end a field (U+0017) or the record (U+0000).
bool StorableCharacter(wchar_t c) { return c != L'\x17' && c != L'\0'; }

// Names in the device namespace ("\\.\..."): never a file to embed.
bool InDeviceNamespace(const std::wstring& name) {
    return name.size() >= 4 && (name[0] == L'\\' || name[0] == L'/') && (name[1] == L'\\' || name[1] == L'/') &&
           name[2] == L'.' && (name[3] == L'\\' || name[3] == L'/');
}

}  // namespace

std::wstring StorableText(std::wstring text) {
    std::erase_if(text, [](wchar_t c) { return !StorableCharacter(c); });
    return text;
}

bool FileExists(const std::wstring& name) {
    if (name.empty() || InDeviceNamespace(name)) return false;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // Opening follows links to their target and tells a disk file from a device.
    const HANDLE opened = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return false;
    const UniqueHandleObject file(opened);
    // A device name such as NUL can open successfully, so the handle's type decides.
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    // Attributes read by name describe a link itself, those read by handle its target, so a link
    // to a directory is refused here. If this query fails, the earlier checks stand and the answer
    // is true.
    return !GetFileInformationByHandle(file.Get(), &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring VariantText(const VARIANT& value) {
    const VARTYPE type = value.vt;
    if ((type & (VT_ARRAY | VT_BYREF | VT_VECTOR)) != 0) return L"";
    switch (type & VT_TYPEMASK) {
        case VT_NULL:
        case VT_ERROR:
        case VT_DISPATCH:
        case VT_UNKNOWN:
        case VT_RECORD:
        case VT_VARIANT:
            return L"";
        default:
            break;
    }
    Variant text;
    if (FAILED(VariantChangeType(text.Put(), const_cast<VARIANT*>(&value), 0, VT_BSTR)) || text.Get()->vt != VT_BSTR) return L"";
    const BSTR s = text.Get()->bstrVal;
    // A null BSTR is a valid empty string, for which SysStringLen gives 0.
    return std::wstring(s ? s : L"", SysStringLen(s));
}

std::wstring LastPathComponent(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\:");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

}  // namespace rv
