#include "container/ole_container.h"

#include <atomic>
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
    const HRESULT hr = stream->Read(data, size, &read);
    if (FAILED(hr)) return hr;
    return read == size ? hr : STG_E_READFAULT;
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
    if (m_Held.oleObject) m_Held.oleObject->SetHostNames(HostApplicationName().c_str(), m_sCaption.c_str());
}

void TOleContainer::SetOnObjectReleasing(std::function<void()> handler) { m_OnObjectReleasing = std::move(handler); }

HRESULT TOleContainer::NewStorage(ComPtr<CopyOnWriteLockBytes>& bytes, ComPtr<IStorage>& storage) {
    bytes = CopyOnWriteLockBytes::Create(nullptr);
    return StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | kStorageMode, 0, &storage);
}

ComPtr<TOleClientSite> TOleContainer::ClientSite() {
    if (!m_ClientSite) m_ClientSite = new TOleClientSite(this);
    return m_ClientSite;
}

HRESULT TOleContainer::CreateObjectFromFile(const std::wstring& fileName, bool iconic) {
    CLSID fileClass = CLSID_NULL;
    const HRESULT hr = GetClassFile(fileName.c_str(), &fileClass);
    return FAILED(hr) ? hr : CreateObjectFromFile(fileName, fileClass, iconic);
}

HRESULT TOleContainer::CreateObjectFromFile(const std::wstring& fileName, REFCLSID fileClass, bool iconic) {
    const DWORD aspect = iconic ? DVASPECT_ICON : DVASPECT_CONTENT;
    return CreateObject(
        [&](IStorage* storage, IOleClientSite* site, IOleObject** object) {
            // What binding the file's moniker does when the file is not
            // running (the running objects are not asked: what is embedded is
            // the file as it is on disk)...
            ComPtr<IPersistFile> file;
            HRESULT hr = CoCreateInstance(fileClass, nullptr, CLSCTX_SERVER, IID_PPV_ARGS(&file));
            if (SUCCEEDED(hr)) hr = file->Load(fileName.c_str(), STGM_READ);
            ComPtr<IDataObject> data;
            if (SUCCEEDED(hr)) hr = file.As(&data);
            // ...then the embedding. OLERENDER_DRAW leaves the cache to the
            // object; the container adds a drawable presentation of its own
            // where none comes with it.
            if (SUCCEEDED(hr))
                hr = OleCreateFromData(data.Get(), IID_IOleObject, OLERENDER_DRAW, nullptr, site, storage,
                                       reinterpret_cast<void**>(object));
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
    const ComPtr<TOleClientSite> site = ClientSite();
    if (!storage) {
        const HRESULT hr = NewStorage(bytes, storage);
        if (FAILED(hr)) return hr;
    }
    ComPtr<IOleObject> object;
    const HRESULT hr = make(storage.Get(), static_cast<IOleClientSite*>(site.Get()), &object);
    if (FAILED(hr)) {
        if (object) object->Close(OLECLOSE_NOSAVE);
        return hr;
    }
    if (!object) return E_UNEXPECTED;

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
    // A loaded object's storage holds what it was loaded from.
    const bool loaded = bool(saved);
    HeldObject made{std::move(object), std::move(bytes), std::move(saved), std::move(storage),
                    drawAspect,        oleAdvise,        ++g_lastObjectId, loaded};
    m_Held.Swap(made);
    Invalidate();
    // What the object shows now is what its cache holds (just filled, or
    // loaded with it), unless its picture is left to the first save.
    m_nPresentationsCurrentAt = presentationLags ? m_nInvalidations - 1 : m_nInvalidations;
    return S_OK;
}

void TOleContainer::DestroyObject() {
    if (!m_Held.oleObject) return;
    ReleaseHeldObject(true);
    Invalidate();
}

void TOleContainer::ReleaseHeldObject(bool notify) {
    if (!m_Held.oleObject) return;
    if (notify && m_OnObjectReleasing) m_OnObjectReleasing();
    // The container is empty before the object hears anything.
    HeldObject released;
    released.Swap(m_Held);
    released.Close();
}

void TOleContainer::SetHeldObjectAside(SetAside& aside) {
    aside.Close();
    if (!m_Held.oleObject) return;
    if (m_OnObjectReleasing) m_OnObjectReleasing();
    aside.m_Held.Swap(m_Held);
    aside.m_nPresentationsLag = m_nInvalidations - m_nPresentationsCurrentAt;
}

void TOleContainer::PutObjectBack(SetAside& aside) {
    ReleaseHeldObject(true);
    // The container is empty now: the object set aside takes its place and
    // leaves `aside` empty.
    if (aside.m_Held.oleObject) m_Held.Swap(aside.m_Held);
    Invalidate();
    // The presentations saved with the object are as current as they were:
    // a save refreshes them only if it would have done so before.
    m_nPresentationsCurrentAt = m_nInvalidations - aside.m_nPresentationsLag;
    aside.m_nPresentationsLag = 0;
}

TOleContainer::SetAside::~SetAside() { Close(); }

void TOleContainer::SetAside::Close() {
    m_Held.Close();
    m_nPresentationsLag = 0;
}

// ---- The object held -----------------------------------------------------------

void TOleContainer::HeldObject::Close() {
    storage.Reset();
    bytes.Reset();
    savedBytes.Reset();
    CloseObject(oleObject, drawAspect, std::exchange(oleAdvise, DWORD(0)));
    drawAspect = DVASPECT_CONTENT;
    storageHoldsSavedBytes = false;
    objectId = 0;
}

void TOleContainer::HeldObject::Swap(HeldObject& other) noexcept {
    oleObject.Swap(other.oleObject);
    bytes.Swap(other.bytes);
    savedBytes.Swap(other.savedBytes);
    storage.Swap(other.storage);
    std::swap(drawAspect, other.drawAspect);
    std::swap(oleAdvise, other.oleAdvise);
    std::swap(objectId, other.objectId);
    std::swap(storageHoldsSavedBytes, other.storageHoldsSavedBytes);
}

HRESULT TOleContainer::SaveObject() {
    if (!m_Held.oleObject || !m_Held.storage) return E_FAIL;
    ComPtr<IPersistStorage> persist;
    HRESULT hr = m_Held.oleObject.As(&persist);
    if (FAILED(hr)) return hr;
    // From here on the storage is written: until the save has succeeded it
    // holds neither the bytes saved before nor the ones saved now.
    m_Held.storageHoldsSavedBytes = false;
    // Presentations are fetched from the object again only when its view
    // changed since they were: each fetch renders the whole picture.
    if (m_nInvalidations != m_nPresentationsCurrentAt) UpdateSavedPresentations(m_Held.oleObject.Get());
    hr = OleSave(persist.Get(), m_Held.storage.Get(), TRUE);
    // The object leaves its no-scribble state whether or not the save succeeded.
    const HRESULT completed = persist->SaveCompleted(nullptr);
    if (FAILED(hr)) return hr;
    if (FAILED(completed)) return completed;
    hr = m_Held.storage->Commit(STGC_DEFAULT);
    if (FAILED(hr)) return hr;
    // What was saved becomes bytes of their own, which the storage reads
    // through to from now on: a later save that fails part way cannot reach them.
    ComPtr<ILockBytes> saved;
    hr = m_Held.bytes->CopyToNewMemory(&saved);
    if (FAILED(hr)) return hr;
    m_Held.bytes->Rebase(saved);
    m_Held.savedBytes = std::move(saved);
    m_Held.storageHoldsSavedBytes = true;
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
    hr = m_Held.savedBytes->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    if (stat.cbSize.HighPart != 0) return STG_E_MEDIUMFULL;
    HGLOBAL memory = nullptr;
    hr = GetHGlobalFromILockBytes(m_Held.savedBytes.Get(), &memory);
    if (FAILED(hr)) return hr;
    const StreamHeader header{kOleContainerStreamSignature, m_Held.drawAspect, stat.cbSize.LowPart};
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
    if (!m_Held.oleObject) return false;
    ComPtr<IOleLink> link;
    return SUCCEEDED(m_Held.oleObject.As(&link));
}

HRESULT TOleContainer::DoVerb(LONG verb) {
    if (!m_Held.oleObject) return E_FAIL;
    const ComPtr<TOleClientSite> site = ClientSite();
    HWND parent = GetParentForm()->Handle();
    RECT position{0, 0, 0, 0};
    if (parent) GetClientRect(parent, &position);
    // Hold the object: a verb may make it call back into the container.
    ComPtr<IOleObject> object = m_Held.oleObject;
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
