#include "dll/extension_interface.h"

#include <new>

#include "common/module_object.h"
#include "dll/object_enumerator.h"

namespace rv {

HRESULT STDMETHODCALLTYPE RvXInterface::QueryInterface(REFIID iid, void** obj) {
    if (!obj) return E_POINTER;
    *obj = nullptr;
    if (iid == __uuidof(IRvXInterface) || iid == __uuidof(IUnknown)) {
        *obj = static_cast<IRvXInterface*>(this);
        AddRef();
        return S_OK;
    }
    if (iid == __uuidof(IRvXEnumObjects)) {
        auto* enumerator = new (std::nothrow) RvXEnumObjects();
        if (!enumerator) return E_OUTOFMEMORY;
        enumerator->AddRef();
        *obj = static_cast<IRvXEnumObjects*>(enumerator);
        return S_OK;
    }
    return E_NOINTERFACE;
}

}  // namespace rv
