// Classes the system marks as killed: no object of such a class may be
// created, loaded or inserted, whatever its server would do.
//
// The answer for each class is kept for the process and dropped once
// anything changes under the keys that hold the flags (watched with
// RegNotifyChangeKeyValue, from the nearest key that exists on the way to
// them), so that a class killed or allowed again is answered anew. Whether
// a watch fired is asked at most every kKilledClassRecheckMs: asking is a
// round trip to the system (under Wine, to its server), about a tenth of
// loading a small object, so a change is answered within that time rather
// than at the very next lookup. Safe to call from any thread.
//
// What is kept comes from the local machine's hive as it was mapped when
// the watch began: a later RegOverridePredefKey of HKEY_LOCAL_MACHINE is seen
// once something under the watched keys changes, or after
// ForgetKilledClasses.
#pragma once

#include <windows.h>

namespace rv {

// How long kept answers are given without asking whether the keys changed.
constexpr ULONGLONG kKilledClassRecheckMs = 50;

// True when the system marks the class as killed: the compatibility flag
// 0x400 in "Compatibility Flags" of the class's key under the local machine's
// "ActiveX Compatibility" (Internet Explorer) or "COM Compatibility" (Office).
bool IsClassKilled(REFCLSID clsid);

// True when the class GetClassFile finds for the file (the class an object
// made from the file would have) is killed. False when no class is found:
// no object can be made from such a file anyway.
bool IsFileClassKilled(const wchar_t* fileName);

// Drops every answer kept and stops the watch, closing its keys and event.
// Called at module shutdown; the next lookup starts afresh.
void ForgetKilledClasses();

}  // namespace rv
