// What the process holds of the system, counted one by one where the
// system's own counts are not kept (Wine answers GetProcessHandleCount and
// GetGuiResources with 0).
#pragma once

#include <windows.h>

namespace rvtest {

// Open kernel handles: handle values are multiples of 4, and a small process
// uses only low ones.
DWORD ProbeKernelHandles();

// Live GDI objects: GetObjectType accepts a GDI handle given by its table
// index alone, and the table is indexed from 1 to 0xFFFF.
DWORD ProbeGdiObjects();

// Windows of the calling thread: its top-level windows and its message-only
// windows, without the default IME window the system adds. Child windows go
// with their parents.
DWORD ProbeThreadWindows();

struct ProcessResources {
    DWORD kernel = 0;
    DWORD gdi = 0;
    DWORD windows = 0;
};

ProcessResources ProbeProcessResources();

}  // namespace rvtest
