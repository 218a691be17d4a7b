// An in-process server that makes nothing and tells that it was loaded: on
// load it creates the file that the environment variable RV_LOAD_RECORD
// names (nothing without it). Tests register it as the server of a class
// that is no OLE object class, so that a load, in their own process or in
// an rvhost they start, leaves a trace they can look for.
#include <windows.h>

namespace {

constexpr wchar_t kRecordVariable[] = L"RV_LOAD_RECORD";

void RecordLoad() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(kRecordVariable, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) RecordLoad();
    return TRUE;
}

extern "C" HRESULT __stdcall RecordingDllGetClassObject(REFCLSID, REFIID, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT __stdcall RecordingDllCanUnloadNow() { return S_OK; }
