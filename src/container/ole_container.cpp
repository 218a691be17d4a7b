#include "container/ole_container.h"

#include <atomic>
#include <new>
#include <utility>
#include <vector>

#include "common/holders.h"
#include "common/stream_writing.h"
#include "container/hidden_form.h"
#include "container/ole_client_site.h"
#include "container/presentations.h"

namespace rv {

using Microsoft::WRL::ComPtr;

namespace {

// The container's stream form: a header of three 32-bit little-endian
// numbers, then the compound file.
struct StreamHeader {
    DWORD signature;
    DWORD drawAspect;
    DWORD dataSize;
};
static_assert(sizeof(StreamHeader) == 12);

constexpr DWORD kStorageMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// The last number given to an object held by any container.
std::atomic<std::uint32_t> g_lastObjectId{0};

// The name of the application that contains the objects: the host's
// executable, without folder and extension; empty when it cannot be told.
std::wstring HostApplicationName() noexcept {
    try {
        std::vector<wchar_t> path(MAX_PATH);
        for (;;) {
            const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
            if (length == 0) return L"";
            if (length < path.size()) {
                std::wstring name(path.data(), length);
                name.erase(0, name.find_last_of(L"\\/:") + 1);
                const auto dot = name.find_last_of(L'.');
                if (dot != std::wstring::npos && dot > 0) name.erase(dot);
                return name;
            }
            path.resize(path.size() * 2);
        }
    } catch (...) {
        return L"";
    }
}

// Lets an object go for good: the client site's registration for its saves
// goes and its view lets go of its sink (the container's or a report
// object's) even where someone else keeps the object alive; closing makes the
// object drop what else it holds of the container; then the reference goes.
void CloseObject(ComPtr<IOleObject>& object, DWORD aspect, DWORD oleAdvise) {
    if (!object) return;
    if (oleAdvise) object->Unadvise(oleAdvise);
    ComPtr<IViewObject> view;
    if (SUCCEEDED(object.As(&view))) view->SetAdvise(aspect, 0, nullptr);
    view.Reset();
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
    object.Reset();
}

HRESULT ReadAll(IStream* stream, void* data, ULONG size) {
    ULONG read = 0;
    HRESULT hr = stream->Read(data, size, &read);
    if (SUCCEEDED(hr) && read != size) hr = STG_E_READFAULT;
    return hr;
}

}  // namespace

// ---- The container -------------------------------------------------------------

TOleContainer::TOleContainer() = default;

TOleContainer::~TOleContainer() {
    ReleaseHeldObject(false);
    if (m_ClientSite) m_ClientSite->Detach();
}

void TOleContainer::SetCaption(const std::wstring& caption) {
    m_sCaption = caption;
    if (m_OleObject) m_OleObject->SetHostNames(HostApplicationName().c_str(), m_sCaption.c_str());
}

void TOleContainer::SetOnObjectReleasing(std::function<void()> handler) { m_OnObjectReleasing = std::move(handler); }

HRESULT TOleContainer::NewStorage(ComPtr<CopyOnWriteLockBytes>& bytes, ComPtr<IStorage>& storage) {
    bytes = CopyOnWriteLockBytes::Create(nullptr);
    if (!bytes) return E_OUTOFMEMORY;
    return StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | kStorageMode, 0, &storage);
}

HRESULT TOleContainer::ClientSite(ComPtr<TOleClientSite>& site) {
    if (!m_ClientSite) {
        auto* made = new (std::nothrow) TOleClientSite(this);
        if (!made) return E_OUTOFMEMORY;
        m_ClientSite = made;
    }
    site = m_ClientSite;
    return S_OK;
}

HRESULT TOleContainer::CreateObjectFromFile(const std::wstring& fileName, bool iconic) {
    const DWORD aspect = iconic ? DVASPECT_ICON : DVASPECT_CONTENT;
    return CreateObject(
        [&](IStorage* storage, IOleClientSite* site, IOleObject** object) {
            // OLERENDER_DRAW leaves the cache to the object; the container adds a
            // drawable presentation of its own where none comes with it.
            HRESULT hr = OleCreateFromFile(CLSID_NULL, fileName.c_str(), IID_IOleObject, OLERENDER_DRAW, nullptr, site,
                                           storage, reinterpret_cast<void**>(object));
            if (SUCCEEDED(hr) && iconic) hr = CacheIcon(*object, fileName);
            return hr;
        },
        aspect);
}

HRESULT TOleContainer::CreateObject(const ObjectMaker& make, DWORD drawAspect, SetAside* replaced) {
    return Make(make, drawAspect, nullptr, nullptr, nullptr, replaced);
}

HRESULT TOleContainer::Make(const ObjectMaker& make, DWORD drawAspect, ComPtr<CopyOnWriteLockBytes> bytes,
                            ComPtr<IStorage> storage, ComPtr<ILockBytes> saved, SetAside* replaced) {
    if (!make) return E_INVALIDARG;
    if (drawAspect != DVASPECT_CONTENT && drawAspect != DVASPECT_ICON) return E_INVALIDARG;
    ComPtr<TOleClientSite> site;
    HRESULT hr = ClientSite(site);
    if (SUCCEEDED(hr) && !storage) hr = NewStorage(bytes, storage);
    ComPtr<IOleObject> object;
    if (SUCCEEDED(hr)) hr = make(storage.Get(), static_cast<IOleClientSite*>(site.Get()), &object);
    if (SUCCEEDED(hr) && !object) hr = E_UNEXPECTED;
    if (FAILED(hr)) {
        if (object) object->Close(OLECLOSE_NOSAVE);
        return hr;
    }

    // The new object is ready: set it up, then let it take the old one's place.
    ComPtr<IOleClientSite> known;
    if (FAILED(object->GetClientSite(&known)) || known.Get() != static_cast<IOleClientSite*>(site.Get()))
        object->SetClientSite(site.Get());
    known.Reset();
    OleSetContainedObject(object.Get(), TRUE);
    object->SetHostNames(HostApplicationName().c_str(), m_sCaption.c_str());
    const bool presentationLags = EnsureDrawablePresentation(object.Get(), drawAspect);
    ComPtr<IViewObject> view;
    if (SUCCEEDED(object.As(&view))) view->SetAdvise(drawAspect, 0, static_cast<IAdviseSink*>(site.Get()));
    // The site hears when the object saves or closes: its storage may then
    // hold other bytes than the ones the container took.
    DWORD oleAdvise = 0;
    if (FAILED(object->Advise(static_cast<IAdviseSink*>(site.Get()), &oleAdvise))) oleAdvise = 0;

    if (replaced)
        SetHeldObjectAside(*replaced);
    else
        ReleaseHeldObject(true);
    m_OleObject = std::move(object);
    m_Bytes = std::move(bytes);
    m_SavedBytes = std::move(saved);
    m_Storage = std::move(storage);
    m_dwDrawAspect = drawAspect;
    m_dwOleAdvise = oleAdvise;
    // A loaded object's storage holds what it was loaded from.
    m_bStorageHoldsSavedBytes = bool(m_SavedBytes);
    m_nObjectId = ++g_lastObjectId;
    Invalidate();
    // What the object shows now is what its cache holds (just filled, or
    // loaded with it), unless its picture is left to the first save.
    m_nPresentationsCurrentAt = presentationLags ? m_nInvalidations - 1 : m_nInvalidations;
    return S_OK;
}

void TOleContainer::DestroyObject() {
    if (!m_OleObject) return;
    ReleaseHeldObject(true);
    Invalidate();
}

void TOleContainer::ReleaseHeldObject(bool notify) {
    if (!m_OleObject) return;
    if (notify && m_OnObjectReleasing) m_OnObjectReleasing();
    ComPtr<IOleObject> object = std::move(m_OleObject);
    const DWORD aspect = std::exchange(m_dwDrawAspect, DWORD(DVASPECT_CONTENT));
    const DWORD oleAdvise = std::exchange(m_dwOleAdvise, DWORD(0));
    m_bStorageHoldsSavedBytes = false;
    m_nObjectId = 0;
    m_Storage.Reset();
    m_Bytes.Reset();
    m_SavedBytes.Reset();
    CloseObject(object, aspect, oleAdvise);
}

void TOleContainer::SetHeldObjectAside(SetAside& aside) {
    aside.Close();
    if (!m_OleObject) return;
    if (m_OnObjectReleasing) m_OnObjectReleasing();
    aside.m_OleObject.Swap(m_OleObject);
    aside.m_Bytes.Swap(m_Bytes);
    aside.m_SavedBytes.Swap(m_SavedBytes);
    aside.m_Storage.Swap(m_Storage);
    aside.m_dwDrawAspect = std::exchange(m_dwDrawAspect, DWORD(DVASPECT_CONTENT));
    aside.m_dwOleAdvise = std::exchange(m_dwOleAdvise, DWORD(0));
    aside.m_bStorageHoldsSavedBytes = std::exchange(m_bStorageHoldsSavedBytes, false);
    aside.m_nObjectId = std::exchange(m_nObjectId, 0u);
    aside.m_nPresentationsLag = m_nInvalidations - m_nPresentationsCurrentAt;
}

void TOleContainer::PutObjectBack(SetAside& aside) {
    ReleaseHeldObject(true);
    if (aside.m_OleObject) {
        m_OleObject.Swap(aside.m_OleObject);
        m_Bytes.Swap(aside.m_Bytes);
        m_SavedBytes.Swap(aside.m_SavedBytes);
        m_Storage.Swap(aside.m_Storage);
        m_dwDrawAspect = aside.m_dwDrawAspect;
        m_dwOleAdvise = std::exchange(aside.m_dwOleAdvise, DWORD(0));
        m_bStorageHoldsSavedBytes = std::exchange(aside.m_bStorageHoldsSavedBytes, false);
        m_nObjectId = aside.m_nObjectId;
    }
    Invalidate();
    // The presentations saved with the object are as current as they were:
    // a save refreshes them only if it would have done so before.
    m_nPresentationsCurrentAt = m_nInvalidations - aside.m_nPresentationsLag;
    aside.m_nPresentationsLag = 0;
}

TOleContainer::SetAside::~SetAside() { Close(); }

void TOleContainer::SetAside::Close() {
    m_Storage.Reset();
    m_Bytes.Reset();
    m_SavedBytes.Reset();
    CloseObject(m_OleObject, m_dwDrawAspect, std::exchange(m_dwOleAdvise, DWORD(0)));
    m_dwDrawAspect = DVASPECT_CONTENT;
    m_bStorageHoldsSavedBytes = false;
    m_nObjectId = 0;
    m_nPresentationsLag = 0;
}

HRESULT TOleContainer::SaveObject() {
    if (!m_OleObject || !m_Storage) return E_FAIL;
    ComPtr<IPersistStorage> persist;
    HRESULT hr = m_OleObject.As(&persist);
    if (FAILED(hr)) return hr;
    // From here on the storage is written: until the save has succeeded it
    // holds neither the bytes saved before nor the ones saved now.
    m_bStorageHoldsSavedBytes = false;
    // Presentations are fetched from the object again only when its view
    // changed since they were: each fetch renders the whole picture.
    if (m_nInvalidations != m_nPresentationsCurrentAt) UpdateSavedPresentations(m_OleObject.Get());
    hr = OleSave(persist.Get(), m_Storage.Get(), TRUE);
    HRESULT completed = persist->SaveCompleted(nullptr);
    if (SUCCEEDED(hr)) hr = completed;
    if (SUCCEEDED(hr)) hr = m_Storage->Commit(STGC_DEFAULT);
    // What was saved becomes bytes of their own, which the storage reads
    // through to from now on: a later save that fails part way cannot reach them.
    ComPtr<ILockBytes> saved;
    if (SUCCEEDED(hr)) hr = m_Bytes->CopyToNewMemory(&saved);
    if (FAILED(hr)) return hr;
    m_Bytes->Rebase(saved);
    m_SavedBytes = std::move(saved);
    m_bStorageHoldsSavedBytes = true;
    // The object may have refreshed its cache while saving; what was saved
    // is what it shows.
    m_nPresentationsCurrentAt = m_nInvalidations;
    return S_OK;
}

HRESULT TOleContainer::SaveToStream(IStream* stream) {
    if (!stream) return E_POINTER;
    HRESULT hr = SaveObject();
    if (FAILED(hr)) return hr;
    STATSTG stat{};
    hr = m_SavedBytes->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    if (stat.cbSize.HighPart != 0) return STG_E_MEDIUMFULL;
    HGLOBAL memory = nullptr;
    hr = GetHGlobalFromILockBytes(m_SavedBytes.Get(), &memory);
    if (FAILED(hr)) return hr;
    const StreamHeader header{kOleContainerStreamSignature, m_dwDrawAspect, stat.cbSize.LowPart};
    hr = WriteWhole(stream, &header, sizeof header);
    if (FAILED(hr)) return hr;
    const LockedGlobal bytes(memory);
    return bytes.Data() ? WriteWhole(stream, bytes.Data(), header.dataSize) : E_OUTOFMEMORY;
}

HRESULT TOleContainer::LoadFromStream(IStream* stream) {
    if (!stream) return E_POINTER;
    HRESULT hr = LoadObject(stream);
    if (FAILED(hr)) DestroyObject();
    return hr;
}

HRESULT TOleContainer::LoadObject(IStream* stream) {
    StreamHeader header{};
    HRESULT hr = ReadAll(stream, &header, sizeof header);
    if (FAILED(hr)) return hr;
    if (header.signature != kOleContainerStreamSignature) return E_FAIL;
    if (header.drawAspect != DVASPECT_CONTENT && header.drawAspect != DVASPECT_ICON) return E_FAIL;
    if (header.dataSize == 0) return E_FAIL;
    // The data goes straight into the memory the object's storage reads through to,
    // so that a size the stream does not hold fails before anything is made.
    UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, header.dataSize));
    if (!memory) return E_OUTOFMEMORY;
    {
        const LockedGlobal bytes(memory.Get());
        hr = bytes.Data() ? ReadAll(stream, bytes.Data(), header.dataSize) : E_OUTOFMEMORY;
    }
    if (FAILED(hr)) return hr;
    ComPtr<ILockBytes> lockBytes;
    hr = CreateILockBytesOnHGlobal(memory.Get(), TRUE, &lockBytes);
    if (FAILED(hr)) return hr;
    memory.Release();  // the lock bytes free it now
    return Load(std::move(lockBytes), header.drawAspect);
}

HRESULT TOleContainer::LoadFromLockBytes(ComPtr<ILockBytes> lockBytes, DWORD drawAspect) {
    const HRESULT hr = lockBytes ? Load(std::move(lockBytes), drawAspect) : STG_E_INVALIDHEADER;
    if (FAILED(hr)) DestroyObject();
    return hr;
}

HRESULT TOleContainer::Load(ComPtr<ILockBytes> saved, DWORD drawAspect) {
    if (StgIsStorageILockBytes(saved.Get()) != S_OK) return STG_E_INVALIDHEADER;
    ComPtr<CopyOnWriteLockBytes> bytes = CopyOnWriteLockBytes::Create(saved);
    if (!bytes) return E_OUTOFMEMORY;
    ComPtr<IStorage> storage;
    HRESULT hr = StgOpenStorageOnILockBytes(bytes.Get(), nullptr, kStorageMode, nullptr, 0, &storage);
    if (FAILED(hr)) return hr;
    IStorage* loadFrom = storage.Get();
    return Make(
        [loadFrom](IStorage*, IOleClientSite* site, IOleObject** object) {
            return OleLoad(loadFrom, IID_IOleObject, site, reinterpret_cast<void**>(object));
        },
        drawAspect, std::move(bytes), std::move(storage), std::move(saved));
}

bool TOleContainer::Linked() const {
    if (!m_OleObject) return false;
    ComPtr<IOleLink> link;
    return SUCCEEDED(m_OleObject.As(&link));
}

HRESULT TOleContainer::DoVerb(LONG verb) {
    if (!m_OleObject) return E_FAIL;
    ComPtr<TOleClientSite> site;
    HRESULT hr = ClientSite(site);
    if (FAILED(hr)) return hr;
    HWND parent = nullptr;
    if (TForm1* form = GetParentForm()) parent = form->Handle();
    RECT position{0, 0, 0, 0};
    if (parent) GetClientRect(parent, &position);
    // Hold the object: a verb may make it call back into the container.
    ComPtr<IOleObject> object = m_OleObject;
    return object->DoVerb(verb, nullptr, site.Get(), 0, parent, &position);
}

void TOleContainer::Invalidate() {
    ++m_nInvalidations;
    // The form is never shown, and a window that is not visible has nothing
    // to repaint: asking costs a round trip to the window system for nothing.
    TForm1* form = ExistingParentForm();
    HWND window = form ? form->ExistingHandle() : nullptr;
    if (window && IsWindowVisible(window)) InvalidateRect(window, nullptr, TRUE);
}

}  // namespace rv
