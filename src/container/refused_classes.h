// Classes of which the module makes no object: no object of such a class is
// created, loaded or inserted, whatever its server would do. Every path that
// makes an object asks here first, and so does rvhost to say why the module
// made none.
//
// A class is refused when the system marks it as killed (the named class or
// the class OLE would really make of it, the one it is treated as), or when
// a server or handler is registered for the class really made and that class
// is no OLE object class (container/ole_object_classes.h): any registered
// component could be named by a stored object or a file. A class of which no
// server is registered is not refused: OLE's default handler loads its
// object, which draws from its cache.
//
// The answer for each class is kept for the process and dropped once
// anything changes under the keys it comes from (watched with
// RegNotifyChangeKeyValue: the kill flags' keys from the nearest key that
// exists on the way to them, and the classes root's "CLSID"), so that a class
// killed, allowed again, registered or unregistered is answered anew.
// Whether a watch fired is asked at most every kClassRefusalRecheckMs: asking
// is a round trip to the system (under Wine, to its server), about a tenth of
// loading a small object, so a change is answered within that time rather
// than at the very next lookup. Safe to call from any thread.
//
// The kill flags kept come from the local machine's hive as it was mapped
// when the watch began: a later RegOverridePredefKey of HKEY_LOCAL_MACHINE is
// seen once something under the watched keys changes, or after
// ForgetClassRefusals. Everything is read in the registry view of the
// process's own bitness, as the system reads it for the process.
#pragma once

#include <windows.h>

namespace rv {

// How long kept answers are given without asking whether the keys changed.
constexpr ULONGLONG kClassRefusalRecheckMs = 50;

enum class ClassRefusal {
    None,          // the class may be made
    Killed,        // the system marks it as killed: the compatibility flag 0x400
                   // in "Compatibility Flags" of the class's key under the local
                   // machine's "ActiveX Compatibility" (Internet Explorer) or
                   // "COM Compatibility" (Office)
    NotOleObject,  // a server is registered for it, but it is no OLE object class
};

ClassRefusal RefusalOfClass(REFCLSID clsid);
inline bool IsClassRefused(REFCLSID clsid) { return RefusalOfClass(clsid) != ClassRefusal::None; }

// The refusal of the class GetClassFile finds for the file (the class an
// object made from the file would have). None when no class is found: no
// object can be made from such a file anyway. `found`, when given, receives
// the class (CLSID_NULL when none is found), so that an object can be made
// of that very class without looking for it again.
ClassRefusal RefusalOfFileClass(const wchar_t* fileName, CLSID* found = nullptr);

// Drops every answer kept and stops the watch, closing its keys and events.
// Called at module shutdown; the next lookup starts afresh.
void ForgetClassRefusals();

}  // namespace rv
