// Libraries loaded at run time, and a function a loaded module exports, as
// the type the caller knows it by.
#pragma once

#include <windows.h>

namespace rv {

// A library of the system, loaded from the system's folder only: never a
// copy of that name beside the program or in the current folder.
inline HMODULE LoadSystemLibrary(const wchar_t* name) {
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// Null when the module is null or does not export the name. GetProcAddress
// answers FARPROC, whose type matches no real export; going through the
// plain function pointer type says that the conversion is meant.
template <class Function>
Function ModuleFunction(HMODULE module, const char* name) {
    if (!module) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace rv
