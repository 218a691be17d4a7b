#include "container/ole_client_site.h"

#include "container/ole_container.h"

namespace rv {

HRESULT STDMETHODCALLTYPE TOleClientSite::SaveObject() {
    return m_pContainer ? m_pContainer->SaveObject() : E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE TOleClientSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
    if (!moniker) return E_POINTER;
    *moniker = nullptr;
    return E_NOTIMPL;  // the object lives inside the host's project, not in a file of its own
}

HRESULT STDMETHODCALLTYPE TOleClientSite::GetContainer(IOleContainer** container) {
    if (!container) return E_POINTER;
    *container = nullptr;
    return E_NOINTERFACE;
}

// Invalidate raises the container's change count, which makes its next SaveObject refresh the
// saved presentations.
void STDMETHODCALLTYPE TOleClientSite::OnViewChange(DWORD, LONG) {
    if (m_pContainer) m_pContainer->Invalidate();
}

void STDMETHODCALLTYPE TOleClientSite::OnSave() {
    if (m_pContainer) m_pContainer->ObjectSavedOrClosed();
}

void STDMETHODCALLTYPE TOleClientSite::OnClose() {
    if (m_pContainer) m_pContainer->ObjectSavedOrClosed();
}

}  // namespace rv
