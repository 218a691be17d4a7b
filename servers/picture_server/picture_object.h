// The embedded picture: an OLE object made from a picture file. It keeps the
// file's bytes in its storage, draws the picture scaled into any rectangle,
// gives its snapshot (at most kMaxSnapshotPixels) as CF_DIB and CF_METAFILEPICT, and
// carries ole32's data cache (aggregated) so that a container's cached
// presentation is stored with the object and draws without the server.
#pragma once

#include <ole2.h>
#include <wrl/client.h>

#include <memory>
#include <string>

#include "picture_server/module_count.h"
#include "picture_server/picture.h"

namespace picture_server {

class PictureObject final
    : public ServerObject<PictureObject, IOleObject, IViewObject2, rv::Via<IViewObject, IViewObject2>, IPersistStorage,
                          rv::Via<IPersist, IPersistStorage>, IPersistFile, IDataObject,
                          rv::Elsewhere<IOleCache, IOleCache2, IOleCacheControl>> {
public:
    // The only way to make an object. On failure *out is null and nothing is left behind.
    static HRESULT Create(IUnknown* outer, REFIID iid, void** out);

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override;
    STDMETHODIMP GetClientSite(IOleClientSite** site) override;
    STDMETHODIMP SetHostNames(LPCOLESTR containerApp, LPCOLESTR containerObject) override;
    // Ends no lifetime: the object stays usable until its last reference is released.
    STDMETHODIMP Close(DWORD saveOption) override;
    STDMETHODIMP SetMoniker(DWORD whichMoniker, IMoniker* moniker) override;
    STDMETHODIMP GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker** moniker) override;
    STDMETHODIMP InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
    STDMETHODIMP GetClipboardData(DWORD reserved, IDataObject** data) override;
    // The site, window and position are ignored, since no verb opens a window.
    STDMETHODIMP DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent,
                        LPCRECT position) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
    STDMETHODIMP Update() override;
    STDMETHODIMP IsUpToDate() override;
    STDMETHODIMP GetUserClassID(CLSID* clsid) override;
    STDMETHODIMP GetUserType(DWORD form, LPOLESTR* userType) override;
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* connection) override;
    STDMETHODIMP Unadvise(DWORD connection) override;
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** advises) override;
    STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE* palette) override;

    // IViewObject2
    STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target, HDC targetDC, HDC drawDC,
                      LPCRECTL bounds, LPCRECTL metafileBounds, BOOL(STDMETHODCALLTYPE* proceed)(ULONG_PTR),
                      ULONG_PTR proceedArgument) override;
    STDMETHODIMP GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target, HDC targetDC,
                             LOGPALETTE** colors) override;
    STDMETHODIMP Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) override;
    STDMETHODIMP Unfreeze(DWORD freeze) override;
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
    STDMETHODIMP GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* target, LPSIZEL size) override;

    // IPersist, shared by IPersistStorage and IPersistFile
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    // IPersistStorage and IPersistFile
    STDMETHODIMP IsDirty() override;
    // IPersistStorage
    STDMETHODIMP InitNew(IStorage* storage) override;
    // Differs from the IPersistFile overload in more than its source: it works once per object,
    // sends no notices and leaves the object unmodified.
    STDMETHODIMP Load(IStorage* storage) override;
    STDMETHODIMP Save(IStorage* storage, BOOL sameAsLoad) override;
    STDMETHODIMP SaveCompleted(IStorage* storage) override;
    // Between this call and SaveCompleted with a new storage, m_storage is null.
    STDMETHODIMP HandsOffStorage() override;
    // IPersistFile
    STDMETHODIMP Load(LPCOLESTR fileName, DWORD mode) override;
    STDMETHODIMP Save(LPCOLESTR fileName, BOOL remember) override;
    STDMETHODIMP SaveCompleted(LPCOLESTR fileName) override;
    STDMETHODIMP GetCurFile(LPOLESTR* fileName) override;

    // IDataObject
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHODIMP GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHODIMP QueryGetData(FORMATETC* format) override;
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC* format, FORMATETC* canonical) override;
    STDMETHODIMP SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    STDMETHODIMP DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
    STDMETHODIMP DUnadvise(DWORD connection) override;
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** advises) override;

private:
    friend ComBase;
    PictureObject() = default;
    ~PictureObject();

    // The cache's interfaces, while there is a cache.
    HRESULT QueryElsewhere(REFIID iid, void** out);
    // Takes a newly decoded picture and tells every advise sink.
    void ReplacePicture(std::shared_ptr<const Picture> picture, std::wstring source);
    HRESULT LoadFile(const wchar_t* fileName);
    HRESULT SaveStreams(IStorage* storage) const;
    template <class Interface>
    Microsoft::WRL::ComPtr<Interface> Cache() const;

    // The aggregated data cache's own IUnknown.
    Microsoft::WRL::ComPtr<IUnknown> m_cache;
    std::shared_ptr<const Picture> m_picture;
    // The file the picture came from, as recorded in the storage or named.
    std::wstring m_source;
    // The object's own file, the one Save(NULL) writes and GetCurFile names:
    // only one given to this object by name (IPersistFile::Load, or Save
    // with a name to remember).
    std::wstring m_file;
    // Set by ReplacePicture; cleared by the storage Load and by SaveCompleted of the storage, not
    // by saving to a file.
    bool m_dirty = false;
    // Set by InitNew or the storage Load and not reset, which makes a second call of either fail.
    bool m_initialised = false;
    // Keeps the container's storage referenced until HandsOffStorage. Saving writes to the storage
    // passed in, not to this one.
    Microsoft::WRL::ComPtr<IStorage> m_storage;
    // Null without a container; Close then skips the save and GetMoniker fails.
    Microsoft::WRL::ComPtr<IOleClientSite> m_site;
    // Both holders stay null until their first sink arrives, so they are tested before each use.
    Microsoft::WRL::ComPtr<IOleAdviseHolder> m_oleAdvise;
    Microsoft::WRL::ComPtr<IDataAdviseHolder> m_dataAdvise;
    // The one view sink, kept here because the two holders serve only OLE and data notices.
    Microsoft::WRL::ComPtr<IAdviseSink> m_viewSink;
    // Aspects and flags as given to SetAdvise; a view notice goes out only if DVASPECT_CONTENT is
    // among the aspects.
    DWORD m_viewAspects = 0;
    DWORD m_viewFlags = 0;
};

}  // namespace picture_server
