#define ZADI20_BUILD
#include "zadi20.h"

namespace {
LONG g_dialogboxMode = 0;
LONG g_versionCalls = 0;
LONG g_latestVersionRequest = 0;
}  // namespace

INT32 WINAPI CtlGetVersion(INT32 request) {
    InterlockedExchange(&g_latestVersionRequest, request);
    InterlockedIncrement(&g_versionCalls);
    return kCtlVersion;
}

LONG WINAPI CtlTestVersionCalls(INT32* latestRequest) {
    if (latestRequest) *latestRequest = InterlockedCompareExchange(&g_latestVersionRequest, 0, 0);
    return InterlockedCompareExchange(&g_versionCalls, 0, 0);
}

DWORD WINAPI CtlGetDialogboxMode() { return DWORD(InterlockedCompareExchange(&g_dialogboxMode, 0, 0)); }

void WINAPI CtlTestSetDialogboxMode(DWORD mode) { InterlockedExchange(&g_dialogboxMode, LONG(mode)); }

// The file dialog and the control support come with the configuration dialog.
BOOL WINAPI CtlGetNameDlgW(HWND, LPCWSTR, DWORD, LPCWSTR, LPOFNHOOKPROC, DWORD, LPCWSTR, LPCWSTR, DWORD, DWORD,
                           LPWSTR, INT32) {
    return FALSE;
}

BOOL WINAPI CtlAddCtlSupportAlike(HWND, HWND, DWORD) { return FALSE; }
