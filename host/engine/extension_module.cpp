/*
 * Turns a path into a loaded module with two resolved exports, then reaches a report object
 * through a chain of calls. NewObject calls Enumerator, which calls Extension, then Factory, then
 * GetClassObject; a failure at one step travels back up as a null pointer with that step's
 * HRESULT. Load has to succeed first, since without the export pointers the chain ends in
 * E_UNEXPECTED. Interfaces obtained here run the module's code, so release them before Unload or
 * another Load.
 */
#include "engine/extension_module.h"

#include "common/module_function.h"

#include <string>

namespace rvhost {

namespace {
HRESULT Report(HRESULT* out, HRESULT hr) {
    if (out) *out = hr;
    return hr;
}
}  // namespace

bool ExtensionModule::Load(const wchar_t* path) {
    // Even a call that fails on its path drops the module loaded before.
    Unload();
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The search flags want a full path; a relative one is taken as a file
    // of the current folder, as a user who typed it means it.
    const DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
    std::wstring full(needed, L'\0');
    // The first call counts the terminating null, this one does not: C:\a.dll gives needed 9, then
    // length 8. A length of 9 or more means the buffer was too small.
    const DWORD length = needed ? GetFullPathNameW(path, needed, full.data(), nullptr) : 0;
    if (!length || length >= needed) return false;
    full.resize(length);
    // The libraries the module imports come from its own folder and the
    // system's, never from the current folder.
    m_module.Reset(LoadLibraryExW(full.c_str(), nullptr, kModuleSearch));
    if (!m_module) return false;
    m_getClassObject = rv::ModuleFunction<GetClassObjectFn>(m_module.Get(), "DllGetClassObject");
    m_canUnloadNow = rv::ModuleFunction<CanUnloadNowFn>(m_module.Get(), "DllCanUnloadNow");
    if (!m_getClassObject || !m_canUnloadNow) {
        Unload();
        // Set after Unload, because freeing the library can overwrite the thread's last error.
        SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    return true;
}

void ExtensionModule::Unload() {
    m_getClassObject = nullptr;
    m_canUnloadNow = nullptr;
    m_module.Reset();
}

HRESULT ExtensionModule::GetClassObject(const CLSID* clsid, const IID* iid, void** obj) const {
    return m_getClassObject ? m_getClassObject(clsid, iid, obj) : E_UNEXPECTED;
}

HRESULT ExtensionModule::CanUnloadNow() const { return m_canUnloadNow ? m_canUnloadNow() : E_UNEXPECTED; }

Microsoft::WRL::ComPtr<IClassFactory> ExtensionModule::Factory(HRESULT* hr) const {
    Microsoft::WRL::ComPtr<IClassFactory> factory;
    Report(hr, GetClassObject(&rv::CLSID_OleContainerModule, &IID_IClassFactory, &factory));
    return factory;
}

Microsoft::WRL::ComPtr<rv::IRvXInterface> ExtensionModule::Extension(HRESULT* hr) const {
    Microsoft::WRL::ComPtr<rv::IRvXInterface> extension;
    HRESULT result = E_UNEXPECTED;
    // On failure, result already holds the HRESULT from Factory.
    if (auto factory = Factory(&result))
        result = factory->CreateInstance(nullptr, __uuidof(rv::IRvXInterface), &extension);
    Report(hr, result);
    return extension;
}

Microsoft::WRL::ComPtr<rv::IRvXEnumObjects> ExtensionModule::Enumerator(HRESULT* hr) const {
    Microsoft::WRL::ComPtr<rv::IRvXEnumObjects> enumerator;
    HRESULT result = E_UNEXPECTED;
    if (auto extension = Extension(&result))
        result = extension->QueryInterface(__uuidof(rv::IRvXEnumObjects), &enumerator);
    Report(hr, result);
    return enumerator;
}

Microsoft::WRL::ComPtr<rv::IRvXObject> ExtensionModule::NewObject(HRESULT* hr) const {
    Microsoft::WRL::ComPtr<rv::IRvXObject> object;
    HRESULT result = E_UNEXPECTED;
    if (auto enumerator = Enumerator(&result)) {
        INT32 done = 0;
        result = enumerator->Next(1, &object, &done);
        // S_FALSE still passes SUCCEEDED, so callers must test the pointer too.
        if (SUCCEEDED(result) && done != 1) result = S_FALSE;
    }
    Report(hr, result);
    return object;
}

}  // namespace rvhost
