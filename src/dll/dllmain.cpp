// The loader's entry into the module.
#include <windows.h>

#include "dll/module_lifetime.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            rv::ModuleStartup();
            break;
        case DLL_PROCESS_DETACH:
            // At process exit (reserved set) the other threads are gone and the
            // loader lock is held: the process takes the heap, the job and every
            // GDI object with it, so nothing is torn down by hand.
            if (!reserved) rv::ModuleShutdown();
            break;
        default:  // thread notifications are not handled
            break;
    }
    return TRUE;
}
