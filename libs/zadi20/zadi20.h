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

// File name dialog. Shows the dialog owned by `owner`; `buffer` holds the preset
// name on entry and the chosen path on return (at most `bufferChars` characters
// and a terminator). Returns non-zero when the user chose a file.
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
