#include "dll/class_factory.h"

#include "common/com_boundary.h"
#include "dll/extension_interface.h"
#include "common/host_interfaces.h"

namespace rv {

HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown* unkOuter, REFIID iid, void** obj) {
    if (!obj) return E_POINTER;
    *obj = nullptr;
    if (unkOuter && iid != __uuidof(IUnknown)) return CLASS_E_NOAGGREGATION;
    if (iid != __uuidof(IRvXInterface)) return E_NOINTERFACE;
    return CatchReturn([&] {
        auto* extension = new RvXInterface();
        const HRESULT hr = extension->QueryInterface(iid, obj);
        if (FAILED(hr)) delete extension;
        return hr;
    });
}

// A lock keeps the module loaded with no reference out; an unlock without a
// lock is the caller's mistake and changes nothing.
HRESULT STDMETHODCALLTYPE ClassFactory::LockServer(BOOL fLock) {
    if (fLock) {
        ModuleLock();
        return S_OK;
    }
    return ModuleUnlock() ? S_OK : E_UNEXPECTED;
}

}  // namespace rv
