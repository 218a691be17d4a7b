// Loads an extension module the way the host engine does: LoadLibraryEx with
// the module's own folder searched for what it imports (the maker's
// libraries travel beside it), then the class factory, the extension
// interface and the object enumerator.
#pragma once

#include "common/host_interfaces.h"
#include "common/holders.h"

namespace rvhost {

class ExtensionModule {
public:
    // Where the libraries the module imports are looked for: its own folder,
    // then the program's, the system's and those added to the search.
    static constexpr DWORD kModuleSearch = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;

    // Loads the module at `path`; false (the reason in GetLastError) when
    // it, a library it imports or one of its exports is missing.
    bool Load(const wchar_t* path);
    void Unload();
    bool Loaded() const { return bool(m_module); }
    HMODULE Handle() const { return m_module.Get(); }

    HRESULT GetClassObject(const CLSID* clsid, const IID* iid, void** obj) const;
    HRESULT CanUnloadNow() const;

    // Factory -> extension interface -> enumerator, each step's result in *hr.
    Microsoft::WRL::ComPtr<IClassFactory> Factory(HRESULT* hr = nullptr) const;
    Microsoft::WRL::ComPtr<rv::IRvXInterface> Extension(HRESULT* hr = nullptr) const;
    Microsoft::WRL::ComPtr<rv::IRvXEnumObjects> Enumerator(HRESULT* hr = nullptr) const;
    // A new report object from a fresh enumerator's first Next.
    Microsoft::WRL::ComPtr<rv::IRvXObject> NewObject(HRESULT* hr = nullptr) const;

private:
    using GetClassObjectFn = HRESULT(WINAPI*)(const CLSID*, const IID*, void**);
    using CanUnloadNowFn = HRESULT(WINAPI*)();

    rv::UniqueModule m_module;
    GetClassObjectFn m_getClassObject = nullptr;
    CanUnloadNowFn m_canUnloadNow = nullptr;
};

}  // namespace rvhost
