// A function a loaded module exports, as the type the caller knows it by.
#pragma once

#include <windows.h>

namespace rv {

// Null when the module is null or does not export the name. GetProcAddress
// answers FARPROC, whose type matches no real export; going through the
// plain function pointer type says that the conversion is meant.
template <class Function>
Function ModuleFunction(HMODULE module, const char* name) {
    if (!module) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace rv
