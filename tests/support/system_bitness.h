// Whether the system runs 64-bit programs beside 32-bit ones (a 64-bit
// Windows, or a 64-bit Wine prefix): only then has the registry two views and
// can a program of the other bitness run.
#pragma once

#include <windows.h>

namespace rvtest {

inline bool SystemHasBothBitnesses() {
    if (sizeof(void*) == 8) return true;
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace rvtest
