#include "dll/object_enumerator.h"

#include "object/report_object.h"

namespace rv {

// Delivers at most one object per call, whatever count is asked for.
HRESULT STDMETHODCALLTYPE RvXEnumObjects::Next(UINT32, IRvXObject** Obj, INT32* pnDone) {
    if (!pnDone) return E_POINTER;
    *pnDone = 0;
    if (!Obj) return E_POINTER;
    if (m_nIndex <= 0) {
        IRvXObject* object = RvXOleContainerObject::CreateNew();
        if (!object) return E_OUTOFMEMORY;
        *Obj = object;
        ++m_nIndex;
        *pnDone = 1;
    }
    return S_OK;
}

// Only a skip that lands exactly on the beginning succeeds; every skip rewinds.
HRESULT STDMETHODCALLTYPE RvXEnumObjects::Skip(UINT32 nCount) {
    m_nIndex = INT32(UINT32(m_nIndex) + nCount);
    if (m_nIndex == 0) return S_OK;
    m_nIndex = 0;
    return E_FAIL;
}

HRESULT STDMETHODCALLTYPE RvXEnumObjects::Reset() {
    m_nIndex = 0;
    return S_OK;
}

// Declined whatever is passed: nothing is written.
HRESULT STDMETHODCALLTYPE RvXEnumObjects::Clone(IRvXEnumObjects**) { return E_NOTIMPL; }

}  // namespace rv
