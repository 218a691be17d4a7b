// The client site an OLE container gives its object, and the advise sink of
// the view and save registrations the container makes for itself. It refers
// to its container until the container goes; the object may hold it a little
// longer. It offers no in-place site: objects open in their own window.
#pragma once

#include <windows.h>
#include <ole2.h>

#include "common/module_object.h"

namespace rv {

class TOleContainer;

class TOleClientSite final : public ModuleObject<TOleClientSite, IOleClientSite, IAdviseSink> {
public:
    explicit TOleClientSite(TOleContainer* container) : m_pContainer(container) {}
    // The container goes: from now on the site answers for none.
    void Detach() { m_pContainer = nullptr; }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override;
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override;
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IAdviseSink: a changed view marks the container's picture out of date;
    // an object that saved or closed may have written its storage.
    void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM*) override {}
    void STDMETHODCALLTYPE OnViewChange(DWORD aspect, LONG index) override;
    void STDMETHODCALLTYPE OnRename(IMoniker*) override {}
    void STDMETHODCALLTYPE OnSave() override;
    void STDMETHODCALLTYPE OnClose() override;

private:
    friend ComBase;
    ~TOleClientSite() = default;

    TOleContainer* m_pContainer;
};

}  // namespace rv
