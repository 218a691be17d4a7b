// The extension interface object the class factory hands out. Asking it for
// the enumerator interface creates a new enumerator of the module's object types.
#pragma once

#include "common/host_interfaces.h"
#include "common/module_object.h"

namespace rv {

class RvXInterface final : public ModuleObject<IRvXInterface, RvXInterface> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override;
};

}  // namespace rv
