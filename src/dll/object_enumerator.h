// Enumerator of the module's report object types. The module offers one type,
// the OLE container object; every delivery creates a new instance.
#pragma once

#include "common/host_interfaces.h"
#include "common/module_object.h"

namespace rv {

class RvXEnumObjects final : public ModuleObject<RvXEnumObjects, IRvXEnumObjects> {
public:
    HRESULT STDMETHODCALLTYPE Next(UINT32 nCount, IRvXObject** Obj, INT32* pnDone) override;
    HRESULT STDMETHODCALLTYPE Skip(UINT32 nCount) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IRvXEnumObjects** Obj) override;

private:
    // 0: the one object type is still to come; 1 or more: exhausted.
    INT32 m_nIndex = 0;
};

}  // namespace rv
