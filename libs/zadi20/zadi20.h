// ZADI20.DLL: the maker's controls library: version, dialog box display mode,
// the file name dialog and dialog control support.
#pragma once

#include <windows.h>
#include <commdlg.h>

#ifdef ZADI20_BUILD
#define ZADI20_API extern "C" __declspec(dllexport)
#else
#define ZADI20_API extern "C" __declspec(dllimport)
#endif

// Version of this library as returned by CtlGetVersion: major in the high word.
inline constexpr INT32 kCtlVersion = 0x00020000;

// The dialog box mode holds its display style in bits 16 to 19.
inline constexpr DWORD kCtlModeStyleShift = 16;
inline constexpr DWORD kCtlModeStyleMask = 0xF;
inline constexpr DWORD kCtlModeStyleAlternateIcons = 1;

ZADI20_API INT32 WINAPI CtlGetVersion(INT32 request);
ZADI20_API DWORD WINAPI CtlGetDialogboxMode();

// File name dialog: the system's open-file dialog owned by `owner`. `buffer`
// holds the preset name on entry and the chosen path on return, at most
// `bufferChars` characters and a terminator (so it has room for bufferChars + 1).
// `filter` lists description and pattern pairs separated by "|", as in
// "Pictures|*.bmp;*.png|All files|*.*"; `flags` are added to the dialog's own
// (OFN_*); `title`, `initialDir` and `defaultExt` may be null or empty. Returns
// non-zero when the user chose a file; zero when cancelled or failed, with the
// preset name left in the buffer. The process's current directory is left as
// it was.
ZADI20_API BOOL WINAPI CtlGetNameDlgW(HWND owner, LPCWSTR title, DWORD reserved1, LPCWSTR initialDir,
                                      LPOFNHOOKPROC hook, DWORD reserved2, LPCWSTR filter, LPCWSTR defaultExt,
                                      DWORD reserved3, DWORD flags, LPWSTR buffer, INT32 bufferChars);

// Gives the controls of `dialog` the look of the library's own dialogs.
ZADI20_API BOOL WINAPI CtlAddCtlSupportAlike(HWND dialog, HWND owner, DWORD flags);

// Test support: sets the mode CtlGetDialogboxMode answers.
ZADI20_API void WINAPI CtlTestSetDialogboxMode(DWORD mode);
// Test support: how often CtlGetVersion was called, and with what the latest
// time (into *latestRequest, when given).
ZADI20_API LONG WINAPI CtlTestVersionCalls(INT32* latestRequest);

// Test support: what CtlGetNameDlgW was asked, for a test's answer.
struct CtlNameDlgRequest {
    HWND owner;
    LPCWSTR title;
    LPCWSTR initialDir;
    LPCWSTR filter;
    LPCWSTR defaultExt;
    DWORD flags;
    INT32 bufferChars;
};

// A test's answer to the file name dialog: reads the preset name from `buffer`,
// may write a path of at most bufferChars characters there, and returns what
// CtlGetNameDlgW returns.
using CtlNameDlgAnswer = BOOL(WINAPI*)(const CtlNameDlgRequest* request, LPWSTR buffer, void* context);

// While an answer is set, CtlGetNameDlgW calls it instead of showing the
// dialog; null shows the dialog again.
ZADI20_API void WINAPI CtlTestSetNameDlgAnswer(CtlNameDlgAnswer answer, void* context);
