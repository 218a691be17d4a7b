#include "windowing/errors.h"

#include <windows.h>

#include <cstdio>

namespace rv {

void FwFatalError(int code, const char* what) {
    char text[512];
    std::snprintf(text, sizeof text, "Runtime error %d: %s\n", code, what);
    OutputDebugStringA(text);
    std::fputs(text, stderr);
    std::fflush(stderr);
    // Nothing of the process runs on: no unload notifications, no handlers.
    TerminateProcess(GetCurrentProcess(), kFwFatalExitStatus);
    for (;;) ExitProcess(kFwFatalExitStatus);
}

}  // namespace rv
