// Small OLE objects of the tests' own, for the container's paths that the
// picture server does not take: an object without a view, one that draws only
// as an icon, a linked one, and one whose saves fail. Wine cannot make a
// linked object (OleCreateLinkToFile answers E_NOTIMPL), so the link is
// scripted as well.
//
// Each object is a plain in-process COM object (no registration, persistable
// only where its script says so, and then storing nothing unless its script
// says what) that answers what its script says and counts what it is asked.
// A test makes one and hands its IOleObject to the code under test:
//
//     auto object = rvtest::ScriptedOleObject::Create(rvtest::WithoutViewObject());  // (a)
//     auto object = rvtest::ScriptedOleObject::Create(rvtest::DrawsOnlyAsIcon());     // (b)
//     auto object = rvtest::ScriptedOleObject::Create(rvtest::LinkedObject());        // (c)
//     Microsoft::WRL::ComPtr<IOleObject> ole = object->OleObject();
//     ... code under test ...
//     EXPECT_EQ(1, object->UpdateCalls());
//     EXPECT_EQ(1, object->DrawCalls(DVASPECT_ICON));
//
// A successful Draw fills the whole rectangle with the aspect's colour, so a
// test can see on a DibCanvas where it was drawn. NotifyViewChange() calls the
// sink registered with IViewObject::SetAdvise, as a real object does when
// its picture changes; SaveIntoOwnStorage() and NotifyClosed() tell the sinks
// registered with IOleObject::Advise that it saved or closed.
#pragma once

#include <ole2.h>
#include <wrl/client.h>

#include <string>

#include "common/com_object.h"
#include "support/test_support.h"

namespace rvtest {

// What the object answers for one aspect.
struct AspectScript {
    // Draw's answer; on success it fills the rectangle with `colour`.
    HRESULT draw = S_OK;
    COLORREF colour = RGB(0, 0, 0);
    // IViewObject2::GetExtent; the size is written only on success.
    HRESULT viewExtent = S_OK;
    SIZEL viewSize{};
    // IOleObject::GetExtent; the size is written only on success.
    HRESULT oleExtent = S_OK;
    SIZEL oleSize{};
};

enum class ViewInterfaces {
    None,            // neither IViewObject nor IViewObject2
    ViewObjectOnly,  // IViewObject without IViewObject2
    ViewObject2,     // both
};

// What IPersistStorage does, for a persistable script: IsDirty answers
// `isDirty`; each Save writes `saveBytes` bytes (when there are any) into the
// stream "CONTENTS" of the storage it is given and then answers `saveResult`.
struct PersistScript {
    HRESULT isDirty = S_FALSE;
    ULONG saveBytes = 0;
    HRESULT saveResult = S_OK;
};

struct ObjectScript {
    CLSID clsid = CLSID_NULL;  // what GetUserClassID and GetClassID answer
    PersistScript persist;
    ViewInterfaces view = ViewInterfaces::ViewObject2;
    bool linked = false;  // answers IOleLink
    // What IOleLink::GetSourceMoniker hands out; none: MK_E_UNAVAILABLE.
    Microsoft::WRL::ComPtr<IMoniker> source;
    bool persistable = false;  // answers IPersistStorage, as OleCreate needs
    HRESULT update = S_OK;  // what IOleObject::Update and IOleLink::Update answer
    AspectScript content;
    AspectScript icon;
};

// (a) An object without IViewObject and IViewObject2; IOleObject::GetExtent
// answers 2000 x 1000 HIMETRIC for the content.
ObjectScript WithoutViewObject();

// (b) An object whose content aspect neither draws nor has an extent
// (E_FAIL from Draw and from both GetExtent), while its icon aspect draws in
// blue and measures 847 x 847 HIMETRIC (32 pixels at 96 dpi) in both.
ObjectScript DrawsOnlyAsIcon();

// (c) A linked object: it answers IOleLink, with no source moniker unless
// the script is given one; its content draws in green and measures
// 3000 x 1500 HIMETRIC.
ObjectScript LinkedObject();

// The interfaces a scripted object answers only where its script says so.
enum class ScriptedInterface { ViewObject, ViewObject2, Link, Persist };

class ScriptedOleObject final
    : public rv::ComObject<ScriptedOleObject, rv::OwnedByReferences<>, IOleObject,
                           rv::When<ScriptedInterface::ViewObject2, IViewObject2>,
                           rv::When<ScriptedInterface::ViewObject, rv::Via<IViewObject, IViewObject2>>,
                           rv::When<ScriptedInterface::Link, IOleLink>,
                           rv::When<ScriptedInterface::Persist, IPersistStorage>,
                           rv::When<ScriptedInterface::Persist, rv::Via<IPersist, IPersistStorage>>> {
public:
    static Microsoft::WRL::ComPtr<ScriptedOleObject> Create(const ObjectScript& script);

    Microsoft::WRL::ComPtr<IOleObject> OleObject() { return static_cast<IOleObject*>(this); }
    ObjectScript& Script() { return m_script; }

    // Counts of what the object was asked.
    LONG UpdateCalls() const { return m_updateCalls; }          // IOleObject::Update
    LONG LinkUpdateCalls() const { return m_linkUpdateCalls; }  // IOleLink::Update
    LONG DrawCalls(DWORD aspect) const { return aspect == DVASPECT_ICON ? m_iconDraws : m_contentDraws; }
    // The rectangle of the latest Draw of `aspect`.
    RECTL LastDrawBounds(DWORD aspect) const { return aspect == DVASPECT_ICON ? m_iconBounds : m_contentBounds; }
    LONG VerbCalls() const { return m_verbCalls; }  // IOleObject::DoVerb
    LONG CloseCalls() const { return m_closeCalls; }  // IOleObject::Close
    LONG SaveCalls() const { return m_saveCalls; }    // IPersistStorage::Save
    LONG LastVerb() const { return m_lastVerb; }
    IAdviseSink* ViewSink() const { return m_viewSink.Get(); }

    // Tells the registered view sink that the picture changed.
    void NotifyViewChange();
    // What an object may do in its normal state without being asked: save
    // into the storage it was loaded from (or initialised with) and tell the
    // sinks registered with IOleObject::Advise that it saved.
    HRESULT SaveIntoOwnStorage();
    // Tells the sinks registered with IOleObject::Advise that it closed.
    void NotifyClosed();

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override;
    STDMETHODIMP GetClientSite(IOleClientSite** site) override;
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    // Closed, it lets go of its storage: a test that keeps the object keeps
    // no memory of the container's.
    STDMETHODIMP Close(DWORD) override;
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** data) override;
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
    STDMETHODIMP Update() override;
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) override;
    STDMETHODIMP GetUserType(DWORD, LPOLESTR* type) override;
    STDMETHODIMP SetExtent(DWORD, SIZEL* size) override { return size ? E_FAIL : E_POINTER; }
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* connection) override;
    STDMETHODIMP Unadvise(DWORD connection) override;
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** advises) override;
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IViewObject2
    STDMETHODIMP Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                      BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override;
    STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colours) override;
    STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD* freeze) override;
    STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD, DWORD, IAdviseSink* sink) override;
    STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
    STDMETHODIMP GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) override;

    // IOleLink
    STDMETHODIMP SetUpdateOptions(DWORD options) override;
    STDMETHODIMP GetUpdateOptions(DWORD* options) override;
    STDMETHODIMP SetSourceMoniker(IMoniker*, REFCLSID) override { return E_NOTIMPL; }
    STDMETHODIMP GetSourceMoniker(IMoniker** moniker) override;
    STDMETHODIMP SetSourceDisplayName(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetSourceDisplayName(LPOLESTR* name) override;
    STDMETHODIMP BindToSource(DWORD, IBindCtx*) override { return S_OK; }
    STDMETHODIMP BindIfRunning() override { return S_OK; }
    STDMETHODIMP GetBoundSource(IUnknown** source) override;
    STDMETHODIMP UnbindSource() override { return S_OK; }
    STDMETHODIMP Update(IBindCtx*) override;

    // IPersistStorage
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    STDMETHODIMP IsDirty() override { return m_script.persist.isDirty; }
    STDMETHODIMP InitNew(IStorage* storage) override;
    STDMETHODIMP Load(IStorage* storage) override;
    STDMETHODIMP Save(IStorage* storage, BOOL) override;
    STDMETHODIMP SaveCompleted(IStorage* storage) override;
    STDMETHODIMP HandsOffStorage() override;

private:
    friend ComBase;
    explicit ScriptedOleObject(const ObjectScript& script) : m_script(script) {}
    ~ScriptedOleObject() = default;

    bool Offers(ScriptedInterface which) const;
    const AspectScript* Aspect(DWORD aspect) const;

    ObjectScript m_script;
    Microsoft::WRL::ComPtr<IOleClientSite> m_site;
    Microsoft::WRL::ComPtr<IAdviseSink> m_viewSink;
    Microsoft::WRL::ComPtr<IOleAdviseHolder> m_oleAdvise;
    // The storage of its normal state: the one it was loaded from or
    // initialised with.
    Microsoft::WRL::ComPtr<IStorage> m_storage;
    DWORD m_updateOptions = OLEUPDATE_ALWAYS;
    LONG m_updateCalls = 0;
    LONG m_verbCalls = 0;
    LONG m_closeCalls = 0;
    LONG m_lastVerb = 0;
    LONG m_linkUpdateCalls = 0;
    LONG m_saveCalls = 0;
    LONG m_contentDraws = 0;
    LONG m_iconDraws = 0;
    RECTL m_contentBounds{};
    RECTL m_iconBounds{};
};

// Makes scripted objects for OLE (OleLoad, CoCreateInstance) while it is
// registered for the script's class with CoRegisterClassObject; keeps the
// latest one it made. It lives on the test's stack.
class ScriptedClassFactory final : public rv::ComObject<ScriptedClassFactory, rv::OwnedByScope<>, IClassFactory> {
public:
    explicit ScriptedClassFactory(const ObjectScript& script) : m_script(script) {}
    ObjectScript& Script() { return m_script; }
    ScriptedOleObject* Latest() const { return m_latest.Get(); }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    ObjectScript m_script;
    Microsoft::WRL::ComPtr<ScriptedOleObject> m_latest;
};

}  // namespace rvtest
