#include "dll/exports.h"

#include "common/com_boundary.h"
#include "dll/class_factory.h"
#include "common/host_interfaces.h"
#include "common/module_object.h"

using namespace rv;

extern "C" HRESULT WINAPI RvDllGetClassObject(const CLSID* rclsid, const IID* riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!rclsid || !riid) return E_POINTER;
    if (*rclsid != CLSID_OleContainerModule) return E_FAIL;
    return CatchReturn([&] {
        auto* factory = new ClassFactory();
        const HRESULT hr = factory->QueryInterface(*riid, ppv);
        if (FAILED(hr)) delete factory;
        return hr;
    });
}

extern "C" HRESULT WINAPI RvDllCanUnloadNow() {
    return InterlockedCompareExchange(&g_nObjects, 0, 0) > 0 ? S_FALSE : S_OK;
}
