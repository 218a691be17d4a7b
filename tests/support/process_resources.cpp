/*
 * Counts handles, GDI objects and windows by trying candidates one at a time and asking the system
 * about each. Nothing is opened or changed, so a test can probe before and after some work and
 * compare the figures. Window counts cover the calling thread only, so both probes belong on the
 * same thread.
 */
#include "support/process_resources.h"

namespace rvtest {

DWORD ProbeKernelHandles() {
    constexpr ULONG_PTR kLastProbed = 0x10000;
    DWORD count = 0;
    for (ULONG_PTR value = 4; value < kLastProbed; value += 4) {
        DWORD flags = 0;
        // The call fails for a value that is no open handle. The loop tries 4 to 0xFFFC, 16383
        // values in all.
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

DWORD ProbeGdiObjects() {
    constexpr ULONG_PTR kLastIndex = 0xFFFF;
    DWORD count = 0;
    for (ULONG_PTR index = 1; index <= kLastIndex; ++index)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) ++count;
    return count;
}

namespace {

// The system gives a thread that has windows a default IME window of its own,
// which comes and goes with the thread's other windows: not counted.
bool SystemsOwn(HWND window) {
    // Longer class names are cut to 7 characters, which still cannot equal the three of IME.
    wchar_t className[8] = {};
    return GetClassNameW(window, className, 8) && lstrcmpiW(className, L"IME") == 0;
}

BOOL CALLBACK CountWindow(HWND window, LPARAM counter) {
    if (!SystemsOwn(window)) ++*reinterpret_cast<DWORD*>(counter);
    return TRUE;
}

}  // namespace

DWORD ProbeThreadWindows() {
    DWORD count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&count));
    // EnumThreadWindows does not report message-only windows. This search meets those of other
    // threads and processes too, hence the check of the thread.
    for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window;
         window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) {
        if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId() && !SystemsOwn(window)) ++count;
    }
    return count;
}

ProcessResources ProbeProcessResources() {
    ProcessResources r;
    r.kernel = ProbeKernelHandles();
    r.gdi = ProbeGdiObjects();
    r.windows = ProbeThreadWindows();
    return r;
}

}  // namespace rvtest
