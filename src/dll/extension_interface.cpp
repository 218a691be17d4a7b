#include "dll/extension_interface.h"

#include <new>

#include "dll/object_enumerator.h"

namespace rv {

HRESULT RvXInterface::QueryElsewhere(REFIID, void** obj) {
    auto* enumerator = new (std::nothrow) RvXEnumObjects();
    if (!enumerator) return E_OUTOFMEMORY;
    enumerator->AddRef();
    *obj = static_cast<IRvXEnumObjects*>(enumerator);
    return S_OK;
}

}  // namespace rv
