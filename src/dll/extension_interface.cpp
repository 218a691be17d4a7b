#include "dll/extension_interface.h"

#include "common/com_boundary.h"
#include "dll/object_enumerator.h"

namespace rv {

HRESULT RvXInterface::QueryElsewhere(REFIID, void** obj) {
    return CatchReturn([&] {
        auto* enumerator = new RvXEnumObjects();
        enumerator->AddRef();
        *obj = static_cast<IRvXEnumObjects*>(enumerator);
        return S_OK;
    });
}

}  // namespace rv
