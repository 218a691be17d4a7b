#define ZADI20_BUILD
#include "zadi20.h"

namespace {

// This library is built without exceptions and uses none of the C++ library's
// containers: they would bring the runtime's thread support with them, whose
// per-thread records a library loaded and unloaded again and again does not
// give back.

LONG g_dialogboxMode = 0;
LONG g_versionCalls = 0;
LONG g_latestVersionRequest = 0;

// The test's answer to the file name dialog, set and read on one thread.
CtlNameDlgAnswer g_nameDlgAnswer = nullptr;
void* g_nameDlgContext = nullptr;

// Flags the file name dialog always has: an existing file, no read-only box,
// and the current directory left alone.
constexpr DWORD kNameDlgFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                                OFN_NOCHANGEDIR;

const wchar_t* NullIfEmpty(LPCWSTR text) { return text && *text ? text : nullptr; }

// A block of the process heap for `chars` characters, freed with the holder.
class TextBlock {
public:
    explicit TextBlock(size_t chars)
        : m_p(static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, chars * sizeof(wchar_t)))) {}
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;
    ~TextBlock() {
        if (m_p) HeapFree(GetProcessHeap(), 0, m_p);
    }
    wchar_t* Get() const { return m_p; }

private:
    wchar_t* m_p;
};

// A library of the system, loaded for as long as the holder lives, from the
// system's folder only: never a copy of that name beside the program or in
// the current folder.
class SystemLibrary {
public:
    explicit SystemLibrary(const wchar_t* name) : m_module(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;
    ~SystemLibrary() {
        if (m_module) FreeLibrary(m_module);
    }
    HMODULE Get() const { return m_module; }

private:
    HMODULE m_module;
};

// "Description|pattern|..." as the dialog wants it: each part ended by a zero,
// the list by a second zero. The block is zeroed, so the ends are there.
bool DialogFilter(LPCWSTR filter, const TextBlock& list) {
    if (!list.Get()) return false;
    for (size_t i = 0; filter[i]; ++i) list.Get()[i] = filter[i] == L'|' ? L'\0' : filter[i];
    return true;
}

BOOL ShowNameDialog(HWND owner, LPCWSTR title, LPCWSTR initialDir, LPOFNHOOKPROC hook, LPCWSTR filter,
                    LPCWSTR defaultExt, DWORD flags, LPWSTR buffer, INT32 bufferChars) {
    const bool hasFilter = NullIfEmpty(filter) != nullptr;
    TextBlock filterList(hasFilter ? size_t(lstrlenW(filter)) + 2 : 1);
    if (hasFilter && !DialogFilter(filter, filterList)) return FALSE;

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = hasFilter ? filterList.Get() : nullptr;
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
    // The system's dialog library comes in for the call only: loading it with
    // this library would bring the shell's libraries into every host that
    // loads a module of ours, and they do not all give back what they take
    // when unloaded.
    const SystemLibrary comdlg(L"comdlg32.dll");
    if (!comdlg.Get()) return FALSE;
    using GetOpenFileNameFn = BOOL(WINAPI*)(OPENFILENAMEW*);
    auto getOpenFileName = reinterpret_cast<GetOpenFileNameFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(comdlg.Get(), "GetOpenFileNameW")));
    return getOpenFileName ? getOpenFileName(&ofn) : FALSE;
}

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

void WINAPI CtlTestSetNameDlgAnswer(CtlNameDlgAnswer answer, void* context) {
    g_nameDlgAnswer = answer;
    g_nameDlgContext = context;
}

BOOL WINAPI CtlGetNameDlgW(HWND owner, LPCWSTR title, DWORD, LPCWSTR initialDir, LPOFNHOOKPROC hook, DWORD,
                           LPCWSTR filter, LPCWSTR defaultExt, DWORD, DWORD flags, LPWSTR buffer,
                           INT32 bufferChars) {
    if (!buffer || bufferChars <= 0) return FALSE;
    buffer[bufferChars] = L'\0';
    const size_t presetChars = size_t(lstrlenW(buffer)) + 1;
    TextBlock preset(presetChars);
    if (!preset.Get()) return FALSE;
    CopyMemory(preset.Get(), buffer, presetChars * sizeof(wchar_t));

    BOOL chosen = FALSE;
    if (g_nameDlgAnswer) {
        const CtlNameDlgRequest request{owner, title, initialDir, filter, defaultExt, flags, bufferChars};
        chosen = g_nameDlgAnswer(&request, buffer, g_nameDlgContext);
    } else {
        chosen = ShowNameDialog(owner, title, initialDir, hook, filter, defaultExt, flags, buffer, bufferChars);
    }
    buffer[bufferChars] = L'\0';
    if (!chosen) CopyMemory(buffer, preset.Get(), presetChars * sizeof(wchar_t));
    return chosen ? TRUE : FALSE;
}

// The controls of the host's dialogs need nothing beyond the system's look.
BOOL WINAPI CtlAddCtlSupportAlike(HWND, HWND, DWORD) { return TRUE; }
