#include "container/ole_object_classes.h"

#include <cguid.h>
#include <objbase.h>

#include <iterator>

#include "common/holders.h"

namespace rv {

namespace {

constexpr const wchar_t* kServerKeys[] = {L"InprocServer32", L"InprocHandler32", L"LocalServer32"};
constexpr const wchar_t* kOleMarks[] = {L"Insertable", L"Ole1Class", L"MiscStatus", L"Verb", L"Control"};

bool IsOlePictureClass(REFCLSID clsid) {
    for (const CLSID* picture : {&CLSID_Picture_Metafile, &CLSID_Picture_Dib, &CLSID_Picture_EnhMetafile})
        if (IsEqualCLSID(clsid, *picture)) return true;
    return false;
}

enum class Presence { Absent, Present, Unreadable };

Presence SubkeyPresence(HKEY key, const wchar_t* name) {
    UniqueHkey found;
    switch (RegOpenKeyExW(key, name, 0, KEY_QUERY_VALUE, found.Put())) {
        case ERROR_SUCCESS: return Presence::Present;
        case ERROR_FILE_NOT_FOUND: return Presence::Absent;
        default: return Presence::Unreadable;
    }
}

// Present when any of the subkeys is; unreadable when none is and one could not be read.
template <std::size_t N>
Presence AnyOf(HKEY key, const wchar_t* const (&names)[N]) {
    Presence answer = Presence::Absent;
    for (const wchar_t* name : names) {
        const Presence presence = SubkeyPresence(key, name);
        if (presence == Presence::Present) return presence;
        if (presence == Presence::Unreadable) answer = presence;
    }
    return answer;
}

}  // namespace

ClassKind KindOfClass(HKEY clsidKey, REFCLSID clsid) {
    wchar_t guid[40] = {};
    if (!clsidKey || !StringFromGUID2(clsid, guid, int(std::size(guid)))) return ClassKind::Unreadable;
    UniqueHkey classKey;
    switch (RegOpenKeyExW(clsidKey, guid, 0, KEY_READ, classKey.Put())) {
        case ERROR_SUCCESS: break;
        case ERROR_FILE_NOT_FOUND: return ClassKind::Unregistered;
        default: return ClassKind::Unreadable;
    }
    switch (AnyOf(classKey.Get(), kServerKeys)) {
        case Presence::Absent: return ClassKind::Unregistered;
        case Presence::Unreadable: return ClassKind::Unreadable;
        case Presence::Present: break;
    }
    if (IsOlePictureClass(clsid)) return ClassKind::OleObject;
    switch (AnyOf(classKey.Get(), kOleMarks)) {
        case Presence::Present: return ClassKind::OleObject;
        case Presence::Absent: return ClassKind::NotOleObject;
        case Presence::Unreadable: break;
    }
    return ClassKind::Unreadable;
}

}  // namespace rv
