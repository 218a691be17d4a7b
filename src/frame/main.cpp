/*
 * Sets up and tears down the module's shared state and leads the host to its objects.
 * RvDllGetClassObject makes a class factory, whose CreateInstance makes the extension object; both
 * hand over the result through QueryInterface, which adds the caller's reference. ModuleStartup
 * must run before any object is made, since it zeroes the count that RvDllCanUnloadNow reads.
 */
#include "frame/main.h"

#include <zadi20.h>

#include <new>

#include "frame/MMUtil.h"
#include "frame/interf.h"
#include "frame/lxbase.h"
#include "object/sttools.h"

namespace rv {

LONG g_nObjects = 0;

namespace {
constexpr INT32 kCtlVersionRequest = 1;
}

void ModuleStartup() {
    InitPrivateHeap();
    CtlGetVersion(kCtlVersionRequest);
    g_nObjects = 0;
}

void ModuleShutdown() {
    // Comes before DonePrivateHeap, so that the bitmaps are freed while the private heap still
    // exists.
    FreeSharedBitmaps();
    DonePrivateHeap();
}

HRESULT STDMETHODCALLTYPE ClassFactory::QueryInterface(REFIID iid, void** obj) {
    if (!obj) return E_POINTER;
    *obj = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *obj = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown* unkOuter, REFIID iid, void** obj) {
    if (!obj) return E_POINTER;
    *obj = nullptr;
    if (unkOuter && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    if (iid != IID_IRvXInterface) return E_NOINTERFACE;
    auto* extension = new (std::nothrow) RvXInterface();
    if (!extension) return E_OUTOFMEMORY;
    HRESULT hr = extension->QueryInterface(iid, obj);
    // The extension starts with a count of zero and a refused QueryInterface adds nothing, so
    // there is no reference to release and the object is deleted directly.
    if (FAILED(hr)) delete extension;
    return hr;
}

HRESULT STDMETHODCALLTYPE ClassFactory::LockServer(BOOL) { return S_OK; }

}  // namespace rv

using namespace rv;

extern "C" HRESULT WINAPI RvDllGetClassObject(const CLSID* rclsid, const IID* riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!rclsid || !riid) return E_POINTER;
    if (*rclsid != CLSID_OleContainerModule) return E_FAIL;
    auto* factory = new (std::nothrow) ClassFactory();
    if (!factory) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(*riid, ppv);
    if (FAILED(hr)) delete factory;
    return hr;
}

extern "C" HRESULT WINAPI RvDllCanUnloadNow() {
    return InterlockedCompareExchange(&g_nObjects, 0, 0) > 0 ? S_FALSE : S_OK;
}
