/* A DLL planted under the name of a library the module imports: it exports
   none of that library's functions, so a module bound to it does not load. */
#include <windows.h>

__declspec(dllexport) int WINAPI PlantedLibraryMark(void) { return 1; }
