#define ZADI20_BUILD
#include "zadi20.h"

#include <string>

namespace {

LONG g_dialogboxMode = 0;

// The test's answer to the file name dialog, set and read on one thread.
CtlNameDlgAnswer g_nameDlgAnswer = nullptr;
void* g_nameDlgContext = nullptr;

// Flags the file name dialog always has: an existing file, no read-only box,
// and the current directory left alone.
constexpr DWORD kNameDlgFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                                OFN_NOCHANGEDIR;

const wchar_t* NullIfEmpty(LPCWSTR text) { return text && *text ? text : nullptr; }

// "Description|pattern|..." as the dialog wants it: each part ended by a zero,
// the list by a second zero.
std::wstring DialogFilter(LPCWSTR filter) {
    std::wstring result(filter);
    for (auto& c : result)
        if (c == L'|') c = L'\0';
    if (result.back() != L'\0') result.push_back(L'\0');
    result.push_back(L'\0');
    return result;
}

BOOL ShowNameDialog(HWND owner, LPCWSTR title, LPCWSTR initialDir, LPOFNHOOKPROC hook, LPCWSTR filter,
                    LPCWSTR defaultExt, DWORD flags, LPWSTR buffer, INT32 bufferChars) {
    std::wstring filterList;
    if (NullIfEmpty(filter)) filterList = DialogFilter(filter);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filterList.empty() ? nullptr : filterList.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = DWORD(bufferChars) + 1;
    ofn.lpstrInitialDir = NullIfEmpty(initialDir);
    ofn.lpstrTitle = NullIfEmpty(title);
    ofn.lpstrDefExt = NullIfEmpty(defaultExt);
    ofn.Flags = flags | kNameDlgFlags;
    if (hook) {
        ofn.lpfnHook = hook;
        ofn.Flags |= OFN_ENABLEHOOK;
    }
    return GetOpenFileNameW(&ofn);
}

}  // namespace

INT32 WINAPI CtlGetVersion(INT32 /*request*/) { return kCtlVersion; }

DWORD WINAPI CtlGetDialogboxMode() { return DWORD(InterlockedCompareExchange(&g_dialogboxMode, 0, 0)); }

void WINAPI CtlTestSetDialogboxMode(DWORD mode) { InterlockedExchange(&g_dialogboxMode, LONG(mode)); }

void WINAPI CtlTestSetNameDlgAnswer(CtlNameDlgAnswer answer, void* context) {
    g_nameDlgAnswer = answer;
    g_nameDlgContext = context;
}

BOOL WINAPI CtlGetNameDlgW(HWND owner, LPCWSTR title, DWORD, LPCWSTR initialDir, LPOFNHOOKPROC hook, DWORD,
                           LPCWSTR filter, LPCWSTR defaultExt, DWORD, DWORD flags, LPWSTR buffer,
                           INT32 bufferChars) {
    if (!buffer || bufferChars <= 0) return FALSE;
    try {
        buffer[bufferChars] = L'\0';
        const std::wstring preset(buffer);
        BOOL chosen = FALSE;
        if (g_nameDlgAnswer) {
            const CtlNameDlgRequest request{owner, title, initialDir, filter, defaultExt, flags, bufferChars};
            chosen = g_nameDlgAnswer(&request, buffer, g_nameDlgContext);
        } else {
            chosen = ShowNameDialog(owner, title, initialDir, hook, filter, defaultExt, flags, buffer, bufferChars);
        }
        buffer[bufferChars] = L'\0';
        if (!chosen) {
            preset.copy(buffer, preset.size());
            buffer[preset.size()] = L'\0';
        }
        return chosen ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

// The controls of the host's dialogs need nothing beyond the system's look.
BOOL WINAPI CtlAddCtlSupportAlike(HWND, HWND, DWORD) { return TRUE; }
