// The loader's entry into the module.
#include <windows.h>

#include "frame/main.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            rv::ModuleStartup();
            break;
        case DLL_PROCESS_DETACH:
            rv::ModuleShutdown();
            break;
        default:  // thread notifications are not handled
            break;
    }
    return TRUE;
}
