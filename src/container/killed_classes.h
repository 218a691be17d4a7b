// Classes the system marks as killed: no object of such a class may be
// created, loaded or inserted, whatever its server would do.
#pragma once

#include <windows.h>

namespace rv {

// True when the system marks the class as killed: the compatibility flag
// 0x400 in "Compatibility Flags" of the class's key under the local machine's
// "ActiveX Compatibility" (Internet Explorer) or "COM Compatibility" (Office).
bool IsClassKilled(REFCLSID clsid);

}  // namespace rv
