// The extension interface object the class factory hands out. Asking it for
// the enumerator interface creates a new enumerator of the module's object types.
#pragma once

#include "common/host_interfaces.h"
#include "common/module_object.h"

namespace rv {

class RvXInterface final : public ModuleObject<RvXInterface, IRvXInterface, Elsewhere<IRvXEnumObjects>> {
private:
    friend ComBase;
    // IRvXEnumObjects: a new enumerator, holding the caller's reference.
    HRESULT QueryElsewhere(REFIID iid, void** obj);
};

}  // namespace rv
