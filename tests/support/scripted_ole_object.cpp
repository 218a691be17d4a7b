/*
 * Plays an OLE object whose answers come from a script of plain values, so that a container can be
 * led down a chosen path and then asked what it did. Calls that matter to a test bump a counter or
 * keep an argument before the scripted result is returned. The sinks and the storage handed in are
 * kept, and the Notify and Save methods use them later to act as a live object would. The factory
 * makes such objects from its own script and keeps the newest.
 */
#include "support/scripted_ole_object.h"

namespace rvtest {

ObjectScript WithoutViewObject() {
    ObjectScript script;
    script.view = ViewInterfaces::None;
    script.content.oleSize = {2000, 1000};
    return script;
}

ObjectScript DrawsOnlyAsIcon() {
    ObjectScript script;
    // The values stand in field order: Draw's answer and colour, the view's extent answer and
    // size, then those of IOleObject. 847 is 32 * 2540 / 96 = 846.7, rounded up.
    script.content = {E_FAIL, RGB(0, 0, 0), E_FAIL, {}, E_FAIL, {}};
    script.icon = {S_OK, RGB(0, 0, 255), S_OK, {847, 847}, S_OK, {847, 847}};
    return script;
}

ObjectScript LinkedObject() {
    ObjectScript script;
    script.linked = true;
    script.content = {S_OK, RGB(0, 255, 0), S_OK, {3000, 1500}, S_OK, {3000, 1500}};
    return script;
}

Microsoft::WRL::ComPtr<ScriptedOleObject> ScriptedOleObject::Create(const ObjectScript& script) {
    return Microsoft::WRL::ComPtr<ScriptedOleObject>(new ScriptedOleObject(script));
}

void ScriptedOleObject::NotifyViewChange() {
    // The local reference keeps the sink alive through the call, even if it replaces or clears the
    // registered sink through SetAdvise.
    if (Microsoft::WRL::ComPtr<IAdviseSink> sink = m_viewSink) sink->OnViewChange(DVASPECT_CONTENT, -1);
}

HRESULT ScriptedOleObject::SaveIntoOwnStorage() {
    // There is no storage before InitNew or Load, nor after Close or HandsOffStorage.
    if (!m_storage) return E_UNEXPECTED;
    // This goes through the same Save as a container's call, so SaveCalls counts it too. The sinks
    // hear of it only when the scripted result is a success.
    const HRESULT hr = Save(m_storage.Get(), TRUE);
    if (SUCCEEDED(hr) && m_oleAdvise) m_oleAdvise->SendOnSave();
    return hr;
}

void ScriptedOleObject::NotifyClosed() {
    if (m_oleAdvise) m_oleAdvise->SendOnClose();
}

STDMETHODIMP ScriptedOleObject::SetClientSite(IOleClientSite* site) {
    m_site = site;
    return S_OK;
}

STDMETHODIMP ScriptedOleObject::GetClientSite(IOleClientSite** site) {
    if (!site) return E_POINTER;
    return m_site.CopyTo(site);
}

STDMETHODIMP ScriptedOleObject::Close(DWORD) {
    // Close does not tell the advise sinks; a test that wants them told calls NotifyClosed itself.
    ++m_closeCalls;
    m_storage.Reset();
    return S_OK;
}

STDMETHODIMP ScriptedOleObject::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
    if (!moniker) return E_POINTER;
    *moniker = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ScriptedOleObject::GetClipboardData(DWORD, IDataObject** data) {
    if (!data) return E_POINTER;
    *data = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ScriptedOleObject::DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) {
    ++m_verbCalls;
    m_lastVerb = verb;
    return S_OK;
}

STDMETHODIMP ScriptedOleObject::EnumVerbs(IEnumOLEVERB** verbs) {
    if (!verbs) return E_POINTER;
    *verbs = nullptr;
    return OLEOBJ_E_NOVERBS;
}

STDMETHODIMP ScriptedOleObject::Update() {
    // Counted apart from the IOleLink::Update overload below, though both give the same scripted
    // answer, so a test can tell which interface was used.
    ++m_updateCalls;
    return m_script.update;
}

STDMETHODIMP ScriptedOleObject::GetUserClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = m_script.clsid;
    return S_OK;
}

STDMETHODIMP ScriptedOleObject::GetUserType(DWORD, LPOLESTR* type) {
    if (!type) return E_POINTER;
    *type = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ScriptedOleObject::GetExtent(DWORD aspect, SIZEL* size) {
    if (!size) return E_POINTER;
    const AspectScript* script = Aspect(aspect);
    if (!script) return DV_E_DVASPECT;
    // On failure the caller's size stays as it was. This overload reads the script's ole values,
    // the IViewObject2 one its view values, so the two can disagree on purpose.
    if (SUCCEEDED(script->oleExtent)) *size = script->oleSize;
    return script->oleExtent;
}

STDMETHODIMP ScriptedOleObject::Advise(IAdviseSink* sink, DWORD* connection) {
    if (!connection) return E_POINTER;
    *connection = 0;
    if (!sink) return E_INVALIDARG;
    // The holder is made at the first registration; until then SaveIntoOwnStorage and NotifyClosed
    // have nobody to tell.
    if (!m_oleAdvise) {
        const HRESULT hr = CreateOleAdviseHolder(&m_oleAdvise);
        if (FAILED(hr)) return hr;
    }
    return m_oleAdvise->Advise(sink, connection);
}

STDMETHODIMP ScriptedOleObject::Unadvise(DWORD connection) {
    return m_oleAdvise ? m_oleAdvise->Unadvise(connection) : OLE_E_NOCONNECTION;
}

STDMETHODIMP ScriptedOleObject::EnumAdvise(IEnumSTATDATA** advises) {
    if (!advises) return E_POINTER;
    *advises = nullptr;
    // Without a holder the answer is success with a null enumerator, meaning no connections.
    return m_oleAdvise ? m_oleAdvise->EnumAdvise(advises) : S_OK;
}

STDMETHODIMP ScriptedOleObject::GetMiscStatus(DWORD, DWORD* status) {
    if (!status) return E_POINTER;
    *status = 0;
    return S_OK;
}

STDMETHODIMP ScriptedOleObject::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                                     BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
    if (!dc || !bounds) return E_INVALIDARG;
    const AspectScript* script = Aspect(aspect);
    if (!script) return DV_E_DVASPECT;
    // The count and the rectangle are recorded before the scripted failure is looked at, so a
    // failed Draw counts as well. Calls refused above, for a null argument or an unknown aspect,
    // do not.
    ++(aspect == DVASPECT_ICON ? m_iconDraws : m_contentDraws);
    (aspect == DVASPECT_ICON ? m_iconBounds : m_contentBounds) = *bounds;
    if (FAILED(script->draw)) return script->draw;
    HBRUSH brush = CreateSolidBrush(script->colour);
    // FillRect takes a RECT, not the RECTL that Draw is given; it leaves out the right and bottom
    // edges.
    const RECT area = {bounds->left, bounds->top, bounds->right, bounds->bottom};
    FillRect(dc, &area, brush);
    DeleteObject(brush);
    return script->draw;
}

STDMETHODIMP ScriptedOleObject::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colours) {
    if (!colours) return E_POINTER;
    *colours = nullptr;
    return S_FALSE;
}

STDMETHODIMP ScriptedOleObject::Freeze(DWORD, LONG, void*, DWORD* freeze) {
    if (!freeze) return E_POINTER;
    *freeze = 0;
    return E_NOTIMPL;
}

STDMETHODIMP ScriptedOleObject::SetAdvise(DWORD, DWORD, IAdviseSink* sink) {
    // One sink is held at a time: a new one replaces the old, and null ends the registration. The
    // aspect and flags are ignored, so nothing is sent at once even if they ask for it.
    m_viewSink = sink;
    return S_OK;
}

STDMETHODIMP ScriptedOleObject::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    // Each out pointer may be null. The aspect reported is the content whenever a sink is set,
    // whatever SetAdvise was given.
    if (aspects) *aspects = m_viewSink ? DVASPECT_CONTENT : 0;
    if (flags) *flags = 0;
    if (sink) m_viewSink.CopyTo(sink);
    return S_OK;
}

STDMETHODIMP ScriptedOleObject::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
    if (!size) return E_POINTER;
    const AspectScript* script = Aspect(aspect);
    if (!script) return DV_E_DVASPECT;
    if (SUCCEEDED(script->viewExtent)) *size = script->viewSize;
    return script->viewExtent;
}

STDMETHODIMP ScriptedOleObject::SetUpdateOptions(DWORD options) {
    m_updateOptions = options;
    return S_OK;
}

STDMETHODIMP ScriptedOleObject::GetUpdateOptions(DWORD* options) {
    if (!options) return E_POINTER;
    *options = m_updateOptions;
    return S_OK;
}

STDMETHODIMP ScriptedOleObject::GetSourceMoniker(IMoniker** moniker) {
    if (!moniker) return E_POINTER;
    *moniker = nullptr;
    return m_script.source ? m_script.source.CopyTo(moniker) : MK_E_UNAVAILABLE;
}

STDMETHODIMP ScriptedOleObject::GetSourceDisplayName(LPOLESTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    return MK_E_UNAVAILABLE;
}

STDMETHODIMP ScriptedOleObject::GetBoundSource(IUnknown** source) {
    if (!source) return E_POINTER;
    *source = nullptr;
    return E_FAIL;
}

STDMETHODIMP ScriptedOleObject::Update(IBindCtx*) {
    ++m_linkUpdateCalls;
    return m_script.update;
}

STDMETHODIMP ScriptedOleObject::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = m_script.clsid;
    return S_OK;
}

STDMETHODIMP ScriptedOleObject::InitNew(IStorage* storage) {
    if (!storage) return E_POINTER;
    m_storage = storage;
    return S_OK;
}

STDMETHODIMP ScriptedOleObject::Load(IStorage* storage) {
    if (!storage) return E_POINTER;
    // Nothing is read from the storage; it is only kept for SaveIntoOwnStorage.
    m_storage = storage;
    return S_OK;
}

STDMETHODIMP ScriptedOleObject::Save(IStorage* storage, BOOL) {
    if (!storage) return E_POINTER;
    // Counted before anything can fail in the storage, so failed saves count too, and the first
    // save is number 1.
    ++m_saveCalls;
    // With no bytes to write, the storage is left untouched and only the scripted result is given.
    if (!m_script.persist.saveBytes) return m_script.persist.saveResult;
    Microsoft::WRL::ComPtr<IStream> contents;
    HRESULT hr =
        storage->CreateStream(L"CONTENTS", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &contents);
    if (FAILED(hr)) return hr;
    // The fill character is the last digit of the save's number, so the stream shows which save
    // wrote it: with saveBytes 5 the third save writes "33333", and the tenth writes zeros.
    const std::string bytes(m_script.persist.saveBytes, char('0' + m_saveCalls % 10));
    ULONG written = 0;
    hr = contents->Write(bytes.data(), ULONG(bytes.size()), &written);
    // A scripted failure is answered after the bytes are written, so a test can have a save that
    // fails and still leaves data behind.
    return FAILED(hr) ? hr : m_script.persist.saveResult;
}

STDMETHODIMP ScriptedOleObject::SaveCompleted(IStorage* storage) {
    // Null means that the storage already held stays in use.
    if (storage) m_storage = storage;
    return S_OK;
}

STDMETHODIMP ScriptedOleObject::HandsOffStorage() {
    m_storage.Reset();
    return S_OK;
}

// ViewObjectOnly gives true for ViewObject and false for ViewObject2, and None gives false for
// both.
bool ScriptedOleObject::Offers(ScriptedInterface which) const {
    switch (which) {
        case ScriptedInterface::ViewObject: return m_script.view != ViewInterfaces::None;
        case ScriptedInterface::ViewObject2: return m_script.view == ViewInterfaces::ViewObject2;
        case ScriptedInterface::Link: return m_script.linked;
        case ScriptedInterface::Persist: return m_script.persistable;
    }
    return false;
}

// The pointer leads into the object's own script, so a change made through Script() shows in the
// next call. Aspects other than content and icon give null, which callers turn into DV_E_DVASPECT.
const AspectScript* ScriptedOleObject::Aspect(DWORD aspect) const {
    if (aspect == DVASPECT_CONTENT) return &m_script.content;
    if (aspect == DVASPECT_ICON) return &m_script.icon;
    return nullptr;
}

STDMETHODIMP ScriptedClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // The object gets a copy of the script as it is now; later changes to the factory's script
    // reach only later objects. It is kept before the query, so Latest() returns it even when the
    // interface asked for is refused.
    m_latest = ScriptedOleObject::Create(m_script);
    return m_latest->QueryInterface(iid, out);
}
}  // namespace rvtest
