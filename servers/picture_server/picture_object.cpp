#include "picture_server/picture_object.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/com_boundary.h"
#include "common/holders.h"
#include "picture_server/format_enumerator.h"
#include "picture_server/named_files.h"
#include "picture_server/picture_server_ids.h"

namespace picture_server {

using Microsoft::WRL::ComPtr;

namespace {

// Formats the object gives: the picture's snapshot.
const FORMATETC kFormats[] = {
    {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT},
    {CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
};

// The tests run in a fixed order and the first mismatch picks the error, so a wrong format with a
// wrong aspect answers DV_E_FORMATETC. Callers check the pointer before they come here.
HRESULT CheckFormat(const FORMATETC* format) {
    if (format->cfFormat != CF_DIB && format->cfFormat != CF_METAFILEPICT) return DV_E_FORMATETC;
    if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (format->lindex != -1) return DV_E_LINDEX;
    const DWORD medium = format->cfFormat == CF_DIB ? TYMED_HGLOBAL : TYMED_MFPICT;
    // tymed is a set of bits, and one fitting bit is enough: CF_DIB with TYMED_HGLOBAL |
    // TYMED_ISTREAM passes, CF_DIB with TYMED_MFPICT alone gives DV_E_TYMED.
    return format->tymed & medium ? S_OK : DV_E_TYMED;
}

// What GetCurFile offers before the object has a file: a save dialog's
// pattern of the files the server is registered for ("*.bmp;*.png;...").
std::wstring FilePattern() {
    // The separator goes in front of each entry but the first, so the five extensions give
    // "*.bmp;*.png;*.jpg;*.jpeg;*.gif" with no semicolon at the end.
    std::wstring pattern;
    for (const wchar_t* extension : kFileExtensions) {
        if (!pattern.empty()) pattern += L';';
        pattern += L'*';
        pattern += extension;
    }
    return pattern;
}

HRESULT CopyToTaskMemory(const wchar_t* text, LPOLESTR* out) {
    // The extra character is the terminator: "Picture" has 7 characters and takes (7 + 1) * 2 = 16
    // bytes. The memory comes from the COM task allocator because the receiver of the string frees
    // it with CoTaskMemFree.
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    *out = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*out) return E_OUTOFMEMORY;
    std::memcpy(*out, text, bytes);
    return S_OK;
}

HRESULT WriteStream(IStorage* storage, const wchar_t* name, const void* data, size_t size) {
    ComPtr<IStream> stream;
    // STGM_CREATE replaces a stream of the same name, so saving again into one storage leaves no
    // tail of older, longer data.
    HRESULT hr = storage->CreateStream(name, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
    if (FAILED(hr)) return hr;
    ULONG written = 0;
    // With size 0 the stream is created and stays empty, and data is not read.
    hr = size ? stream->Write(data, static_cast<ULONG>(size), &written) : S_OK;
    if (FAILED(hr)) return hr;
    return written == size ? S_OK : STG_E_MEDIUMFULL;
}

// The most bytes a stream of the object may hold.
constexpr ULONGLONG kMaxStreamBytes = 0x7FFFFFFF;

// Reads a whole stream; a stream of the storage that is missing gives the
// storage's own answer (STG_E_FILENOTFOUND). The size the stream states is a
// claim of the stored bytes: memory is taken for it only once its last byte
// has been read (a sector chain shorter than the stated size ends before
// it, and a storage's stream reads what its chain holds), and a stream that
// ends before its stated size is damaged.
HRESULT ReadStream(IStorage* storage, const wchar_t* name, std::vector<BYTE>& out) {
    ComPtr<IStream> stream;
    HRESULT hr = storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    if (FAILED(hr)) return hr;
    STATSTG stat{};
    hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    if (stat.cbSize.QuadPart > kMaxStreamBytes) return E_OUTOFMEMORY;
    const size_t stated = static_cast<size_t>(stat.cbSize.QuadPart);
    if (stated == 0) {
        out.clear();
        return S_OK;
    }
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(stated - 1);
    hr = stream->Seek(at, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    BYTE last = 0;
    ULONG read = 0;
    hr = stream->Read(&last, 1, &read);
    if (FAILED(hr)) return hr;
    if (read != 1) return kDamagedObject;
    hr = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    std::vector<BYTE> bytes(stated);
    hr = stream->Read(bytes.data(), static_cast<ULONG>(stated), &read);
    if (FAILED(hr)) return hr;
    if (read != stated) return kDamagedObject;
    out = std::move(bytes);
    return S_OK;
}

// A file beside `target`, made new, for the bytes that are to replace it.
HRESULT CreateFileBeside(const std::wstring& target, std::wstring& temporary, rv::UniqueHandleObject& file) {
    const std::wstring stem = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = stem + std::to_wstring(attempt) + L".saving";
        HANDLE made = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made != INVALID_HANDLE_VALUE) {
            file.Reset(made);
            temporary = std::move(name);
            return S_OK;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return HRESULT_FROM_WIN32(error);
    }
    return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

// Writes `bytes` as the file `target`, whole or not at all: into a file
// beside it that then replaces it, so that a write that fails part way
// leaves the file that was there. A read-only file is not replaced.
HRESULT WriteFileReplacing(const std::wstring& target, const std::vector<BYTE>& bytes) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return E_ACCESSDENIED;
    std::wstring temporary;
    rv::UniqueHandleObject file;
    HRESULT hr = CreateFileBeside(target, temporary, file);
    if (FAILED(hr)) return hr;
    size_t done = 0;
    while (SUCCEEDED(hr) && done < bytes.size()) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
        DWORD written = 0;
        if (!WriteFile(file.Get(), bytes.data() + done, piece, &written, nullptr))
            hr = HRESULT_FROM_WIN32(GetLastError());
        else if (written != piece)
            hr = STG_E_MEDIUMFULL;
        done += written;
    }
    if (SUCCEEDED(hr) && !FlushFileBuffers(file.Get())) hr = HRESULT_FROM_WIN32(GetLastError());
    file.Reset();
    if (SUCCEEDED(hr) &&
        !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        hr = HRESULT_FROM_WIN32(GetLastError());
    if (FAILED(hr)) DeleteFileW(temporary.c_str());
    return hr;
}

}  // namespace

PictureObject::~PictureObject() {
    // The cache goes first, while every member it might call back into is alive.
    m_cache.Reset();
}

HRESULT PictureObject::Create(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Held from the start: the cache may take references on it and give them back.
    ComPtr<PictureObject> object(new (std::nothrow) PictureObject());
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = CreateDataCache(object->Identity(), kClsidPicture, IID_IUnknown,
                                 reinterpret_cast<void**>(object->m_cache.GetAddressOf()));
    // An in-process object runs from the start: the cache takes its data
    // from the object (for advise flags like ADVF_PRIMEFIRST) at once. The
    // cache holds no reference on it for that.
    if (SUCCEEDED(hr)) {
        ComPtr<IOleCacheControl> control;
        hr = object->m_cache.As(&control);
        if (SUCCEEDED(hr)) hr = control->OnRun(static_cast<IDataObject*>(object.Get()));
    }
    if (SUCCEEDED(hr)) hr = object->QueryInterface(iid, out);
    return hr;
}

// Gives a null pointer when there is no cache or it lacks the interface, so callers test the
// result. Use it as a local only: the reference counts on this very object, and one kept in a
// member would stop the count from ever reaching zero.
template <class Interface>
ComPtr<Interface> PictureObject::Cache() const {
    ComPtr<Interface> result;
    if (m_cache) m_cache.As(&result);
    return result;
}

HRESULT PictureObject::QueryElsewhere(REFIID iid, void** out) {
    return m_cache ? m_cache->QueryInterface(iid, out) : E_NOINTERFACE;
}

// Changes of the picture

void PictureObject::ReplacePicture(std::shared_ptr<const Picture> picture, std::wstring source) {
    // The new state is complete before any sink is called, since a sink may ask for the data or
    // the extent from inside its callback.
    m_picture = std::move(picture);
    m_source = std::move(source);
    m_dirty = true;
    // The holder fetches the data through GetData for sinks that did not ask for ADVF_NODATA.
    if (m_dataAdvise) m_dataAdvise->SendOnDataChange(static_cast<IDataObject*>(this), 0, 0);
    if (m_viewSink && (m_viewAspects & DVASPECT_CONTENT)) {
        // The local reference keeps the sink alive through the call. An ADVF_ONLYONCE sink is
        // dropped before it is called, so that a new SetAdvise made from the callback is not wiped
        // out afterwards.
        ComPtr<IAdviseSink> sink = m_viewSink;
        if (m_viewFlags & ADVF_ONLYONCE) m_viewSink.Reset();
        sink->OnViewChange(DVASPECT_CONTENT, -1);
    }
}

HRESULT PictureObject::LoadFile(const wchar_t* fileName) {
    return rv::CatchReturn([&] {
        std::vector<BYTE> bytes;
        HRESULT hr = ReadPictureFile(fileName, bytes);
        if (FAILED(hr)) return hr;
        std::shared_ptr<const Picture> picture;
        hr = Picture::FromFileBytes(std::move(bytes), picture, true);
        if (FAILED(hr)) return hr;
        // The full name, so that a later reload finds the file from anywhere.
        ReplacePicture(std::move(picture), FullFileName(fileName));
        return S_OK;
    });
}

// IOleObject

HRESULT PictureObject::SetClientSite(IOleClientSite* site) {
    // Assigning releases the former site and takes a reference on the new one; null detaches the
    // object from its container.
    m_site = site;
    return S_OK;
}

HRESULT PictureObject::GetClientSite(IOleClientSite** site) {
    if (!site) return E_POINTER;
    return m_site.CopyTo(site);
}

HRESULT PictureObject::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

// The object does not write by itself: SaveObject asks the container, which calls back into Save
// and SaveCompleted. OLECLOSE_PROMPTSAVE saves without a prompt, and OLECLOSE_NOSAVE leaves the
// changes unsaved.
HRESULT PictureObject::Close(DWORD saveOption) {
    if (m_dirty && m_site && (saveOption == OLECLOSE_SAVEIFDIRTY || saveOption == OLECLOSE_PROMPTSAVE))
        m_site->SaveObject();
    if (m_oleAdvise) m_oleAdvise->SendOnClose();
    return S_OK;
}

HRESULT PictureObject::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

HRESULT PictureObject::GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker** moniker) {
    if (!moniker) return E_POINTER;
    *moniker = nullptr;
    // Naming an embedded object is the container's part, so without a site there is no moniker to
    // give.
    if (!m_site) return E_UNEXPECTED;
    return m_site->GetMoniker(assign, whichMoniker, moniker);
}

HRESULT PictureObject::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

HRESULT PictureObject::GetClipboardData(DWORD, IDataObject** data) {
    if (!data) return E_POINTER;
    *data = nullptr;
    return E_NOTIMPL;
}

HRESULT PictureObject::DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) {
    switch (verb) {
    case kVerbOpen:
    case OLEIVERB_OPEN:
    case OLEIVERB_SHOW:
    case OLEIVERB_HIDE:
        // The server has no window of its own: there is nothing to show.
        return S_OK;
    case kVerbReload:
        return rv::CatchReturn([&] {
            // The file a stored object names is read only when it was named
            // in this process.
            if (!WasNamedInThisProcess(m_source)) return kNoFileNamed;
            const std::wstring source = m_source;
            return LoadFile(source.c_str());
        });
    default:
        return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
    }
}

HRESULT PictureObject::EnumVerbs(IEnumOLEVERB** verbs) {
    if (!verbs) return E_POINTER;
    // ole32 lists the verbs from the registry entries of the class, so a container sees those
    // registered and not the cases of DoVerb.
    return OleRegEnumVerbs(kClsidPicture, verbs);
}

HRESULT PictureObject::Update() {
    if (!m_picture) return OLE_E_BLANK;
    // The cache pulls each presentation from this object through GetData, which could only answer
    // OLE_E_BLANK without a picture; hence the test before.
    if (auto cache = Cache<IOleCache2>()) return cache->UpdateCache(this, UPDFCACHE_ALL, nullptr);
    return S_OK;
}

// The object holds its picture itself and is no link. The file named by m_source is not looked at
// here; kVerbReload picks up a change in it.
HRESULT PictureObject::IsUpToDate() { return S_OK; }

HRESULT PictureObject::GetUserClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = kClsidPicture;
    return S_OK;
}

HRESULT PictureObject::GetUserType(DWORD form, LPOLESTR* userType) {
    if (!userType) return E_POINTER;
    *userType = nullptr;
    switch (form) {
    case USERCLASSTYPE_FULL: return CopyToTaskMemory(kUserTypeFull, userType);
    case USERCLASSTYPE_SHORT: return CopyToTaskMemory(kUserTypeShort, userType);
    case USERCLASSTYPE_APPNAME: return CopyToTaskMemory(kUserTypeApplication, userType);
    default: return E_INVALIDARG;
    }
}

// The picture has the size its file gives it.
HRESULT PictureObject::SetExtent(DWORD, SIZEL* size) { return size ? E_FAIL : E_POINTER; }

// Index -1 means the whole view. Going through the IViewObject2 version lets a cached icon report
// its size here too.
HRESULT PictureObject::GetExtent(DWORD aspect, SIZEL* size) { return GetExtent(aspect, -1, nullptr, size); }

HRESULT PictureObject::Advise(IAdviseSink* sink, DWORD* connection) {
    if (!connection) return E_POINTER;
    *connection = 0;
    if (!sink) return E_INVALIDARG;
    // The holder is made for the first sink. Until then Unadvise answers OLE_E_NOCONNECTION, and
    // EnumAdvise gives S_OK with a null enumerator.
    if (!m_oleAdvise) {
        HRESULT hr = CreateOleAdviseHolder(&m_oleAdvise);
        if (FAILED(hr)) return hr;
    }
    return m_oleAdvise->Advise(sink, connection);
}

HRESULT PictureObject::Unadvise(DWORD connection) {
    return m_oleAdvise ? m_oleAdvise->Unadvise(connection) : OLE_E_NOCONNECTION;
}

HRESULT PictureObject::EnumAdvise(IEnumSTATDATA** advises) {
    if (!advises) return E_POINTER;
    *advises = nullptr;
    return m_oleAdvise ? m_oleAdvise->EnumAdvise(advises) : S_OK;
}

HRESULT PictureObject::GetMiscStatus(DWORD aspect, DWORD* status) {
    if (!status) return E_POINTER;
    *status = aspect == DVASPECT_CONTENT ? kMiscStatus : 0;
    return S_OK;
}

HRESULT PictureObject::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// IViewObject2: the content aspect is the picture itself; other aspects are
// what the container put into the cache (an icon, for one).

HRESULT PictureObject::Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target, HDC targetDC,
                            HDC drawDC, LPCRECTL bounds, LPCRECTL metafileBounds,
                            BOOL(STDMETHODCALLTYPE* proceed)(ULONG_PTR), ULONG_PTR proceedArgument) {
    if (!drawDC || !bounds) return E_INVALIDARG;
    // Content is drawn from the picture and not from the cache's snapshot. The index, target
    // device and proceed callback matter only to the cache's aspects.
    if (aspect != DVASPECT_CONTENT) {
        auto cache = Cache<IViewObject2>();
        if (!cache) return DV_E_DVASPECT;
        return cache->Draw(aspect, index, aspectInfo, target, targetDC, drawDC, bounds, metafileBounds, proceed,
                           proceedArgument);
    }
    if (!m_picture) return OLE_E_BLANK;
    return rv::CatchReturn([&] { return m_picture->Draw(drawDC, *bounds); });
}

HRESULT PictureObject::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) {
    if (!colors) return E_POINTER;
    *colors = nullptr;
    // S_FALSE with a null palette tells the container that there are no colours to realise before
    // drawing.
    return S_FALSE;
}

HRESULT PictureObject::Freeze(DWORD, LONG, void*, DWORD* freeze) {
    if (!freeze) return E_POINTER;
    *freeze = 0;
    return E_NOTIMPL;
}

HRESULT PictureObject::Unfreeze(DWORD) { return E_NOTIMPL; }

HRESULT PictureObject::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    // There is room for one view sink: a new one replaces the old, and null removes it together
    // with its aspects and flags.
    m_viewSink = sink;
    m_viewAspects = sink ? aspects : 0;
    m_viewFlags = sink ? flags : 0;
    if (sink && (flags & ADVF_PRIMEFIRST) && (aspects & DVASPECT_CONTENT)) {
        // ADVF_PRIMEFIRST asks for a notice at once. Together with ADVF_ONLYONCE this is the only
        // notice, so the sink is dropped first, in the same order as in ReplacePicture.
        ComPtr<IAdviseSink> primed = m_viewSink;
        if (flags & ADVF_ONLYONCE) m_viewSink.Reset();
        primed->OnViewChange(DVASPECT_CONTENT, -1);
    }
    return S_OK;
}

HRESULT PictureObject::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    // Any of the three pointers may be null when the caller does not want that value.
    if (aspects) *aspects = m_viewAspects;
    if (flags) *flags = m_viewFlags;
    if (sink) m_viewSink.CopyTo(sink);
    return S_OK;
}

HRESULT PictureObject::GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* target, LPSIZEL size) {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) {
        auto cache = Cache<IViewObject2>();
        return cache ? cache->GetExtent(aspect, index, target, size) : DV_E_DVASPECT;
    }
    if (!m_picture) return OLE_E_BLANK;
    *size = m_picture->Extent();
    return S_OK;
}

// IPersist

HRESULT PictureObject::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = kClsidPicture;
    return S_OK;
}

HRESULT PictureObject::IsDirty() {
    if (m_dirty) return S_OK;
    // A presentation changed in the cache also makes the object worth saving, even when the
    // picture itself is unchanged. S_OK means dirty, S_FALSE unchanged.
    auto cache = Cache<IPersistStorage>();
    return cache ? cache->IsDirty() : S_FALSE;
}

// IPersistStorage

HRESULT PictureObject::InitNew(IStorage* storage) {
    if (!storage) return E_POINTER;
    if (m_initialised) return CO_E_ALREADYINITIALIZED;
    if (auto cache = Cache<IPersistStorage>()) {
        // The cache goes first: when it fails, m_initialised is still false and the call may be
        // repeated.
        HRESULT hr = cache->InitNew(storage);
        if (FAILED(hr)) return hr;
    }
    m_storage = storage;
    m_initialised = true;
    return S_OK;
}

HRESULT PictureObject::Load(IStorage* storage) {
    if (!storage) return E_POINTER;
    if (m_initialised) return CO_E_ALREADYINITIALIZED;
    return rv::CatchReturn([&] {
        std::vector<BYTE> bytes;
        HRESULT hr = ReadStream(storage, kPictureStream, bytes);
        if (FAILED(hr)) return hr;
        std::shared_ptr<const Picture> picture;
        // An empty picture stream is what a blank object saves.
        if (!bytes.empty()) {
            hr = Picture::FromFileBytes(std::move(bytes), picture);
            if (FAILED(hr)) return hr;
        }
        std::wstring source;
        std::vector<BYTE> sourceBytes;
        if (SUCCEEDED(ReadStream(storage, kSourceStream, sourceBytes)))
            source.assign(reinterpret_cast<const wchar_t*>(sourceBytes.data()), sourceBytes.size() / sizeof(wchar_t));
        if (auto cache = Cache<IPersistStorage>()) {
            hr = cache->Load(storage);
            if (FAILED(hr)) return hr;
        }
        m_picture = std::move(picture);
        // Where the picture came from, kept and stored again, but not the
        // object's file: nothing named it here.
        m_source = std::move(source);
        m_file.clear();
        m_storage = storage;
        m_initialised = true;
        m_dirty = false;
        return S_OK;
    });
}

// Writes the object's own part of the storage. It changes no member, so it serves a save to the
// same storage and a save of a copy alike.
HRESULT PictureObject::SaveStreams(IStorage* storage) const {
    // Gives WriteStream a non-null pointer for a blank object; the size 0 beside it produces the
    // empty stream that Load accepts as blank.
    static const BYTE kNothing = 0;
    const std::vector<BYTE>* bytes = m_picture ? &m_picture->FileBytes() : nullptr;
    HRESULT hr = WriteStream(storage, kPictureStream, bytes ? bytes->data() : &kNothing, bytes ? bytes->size() : 0);
    if (FAILED(hr)) return hr;
    hr = WriteStream(storage, kSourceStream, m_source.data(), m_source.size() * sizeof(wchar_t));
    if (FAILED(hr)) return hr;
    // Registering a name again returns the same format number, so this can be done at each save.
    // The class identifier is not written here; OleSave, for one, does that for the container.
    return WriteFmtUserTypeStg(storage, static_cast<CLIPFORMAT>(RegisterClipboardFormatW(kNativeFormatName)),
                               const_cast<LPOLESTR>(kUserTypeFull));
}

HRESULT PictureObject::Save(IStorage* storage, BOOL sameAsLoad) {
    if (!storage) return E_POINTER;
    // m_dirty stays set after this method, because the container may be writing a copy or may
    // still give up the save. SaveCompleted clears it.
    HRESULT hr = SaveStreams(storage);
    if (FAILED(hr)) return hr;
    auto cache = Cache<IPersistStorage>();
    if (!cache) return S_OK;
    // Presentations cached "on save" take the picture as it is now, and none
    // is stored empty: ole32 cannot draw an empty presentation it loads.
    if (auto update = Cache<IOleCache2>(); update && m_picture)
        update->UpdateCache(static_cast<IDataObject*>(this), UPDFCACHE_ONSAVECACHE | UPDFCACHE_IFBLANK, nullptr);
    // Runs last so that the presentations just refreshed are the ones stored. Only the cache uses
    // sameAsLoad; the object's own streams are written whole each time.
    return cache->Save(storage, sameAsLoad);
}

HRESULT PictureObject::SaveCompleted(IStorage* storage) {
    if (auto cache = Cache<IPersistStorage>()) cache->SaveCompleted(storage);
    // Null means that the object goes on with the storage it has; a pointer hands it a new one, as
    // needed after HandsOffStorage.
    if (storage) m_storage = storage;
    m_dirty = false;
    if (m_oleAdvise) m_oleAdvise->SendOnSave();
    return S_OK;
}

HRESULT PictureObject::HandsOffStorage() {
    // Cache and object must both let go, since one remaining reference would keep the storage
    // open. The picture is in memory, so drawing and GetData still work.
    if (auto cache = Cache<IPersistStorage>()) cache->HandsOffStorage();
    m_storage.Reset();
    return S_OK;
}

// IPersistFile

HRESULT PictureObject::Load(LPCOLESTR fileName, DWORD) {
    if (!fileName) return E_POINTER;
    return rv::CatchReturn([&] {
        HRESULT hr = LoadFile(fileName);
        if (FAILED(hr)) return hr;
        m_file = m_source;
        RememberNamedFile(m_file.c_str());
        return S_OK;
    });
}

HRESULT PictureObject::Save(LPCOLESTR fileName, BOOL remember) {
    if (!m_picture) return OLE_E_BLANK;
    return rv::CatchReturn([&] {
        // Without a name, only into the file the object was given by name.
        const std::wstring target = fileName ? FullFileName(fileName) : m_file;
        if (target.empty()) return kNoFileNamed;
        HRESULT hr = WriteFileReplacing(target, m_picture->FileBytes());
        if (FAILED(hr)) return hr;
        if (fileName) RememberNamedFile(target.c_str());
        if (fileName && remember) m_source = m_file = target;
        return S_OK;
    });
}

// Save has closed its file and remembered the name before it returns, so nothing is left to do.
HRESULT PictureObject::SaveCompleted(LPCOLESTR) { return S_OK; }

HRESULT PictureObject::GetCurFile(LPOLESTR* fileName) {
    if (!fileName) return E_POINTER;
    *fileName = nullptr;
    if (m_file.empty()) {
        // No file yet: the answer is the prompt a save dialog would offer.
        HRESULT hr = rv::CatchReturn([&] { return CopyToTaskMemory(FilePattern().c_str(), fileName); });
        return FAILED(hr) ? hr : S_FALSE;
    }
    return CopyToTaskMemory(m_file.c_str(), fileName);
}

// IDataObject

HRESULT PictureObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium) return E_POINTER;
    HRESULT hr = CheckFormat(format);
    if (FAILED(hr)) return hr;
    // The format is judged first, so an unsupported request gets its DV_E code even from a blank
    // object.
    if (!m_picture) return OLE_E_BLANK;
    *medium = {};
    HGLOBAL memory = nullptr;
    const bool dib = format->cfFormat == CF_DIB;
    hr = rv::CatchReturn([&] { return dib ? m_picture->MakeDib(&memory) : m_picture->MakeMetafilePicture(&memory); });
    medium->tymed = dib ? TYMED_HGLOBAL : TYMED_MFPICT;
    if (FAILED(hr)) {
        // With TYMED_NULL a caller that still passes the medium to ReleaseStgMedium has nothing to
        // free.
        medium->tymed = TYMED_NULL;
        return hr;
    }
    // The handles of a STGMEDIUM share one union, so this assignment serves the metafile picture
    // too. pUnkForRelease is null, which leaves the memory to the caller.
    medium->hGlobal = memory;
    return S_OK;
}

// Neither the picture formats nor the embedding formats are given into the
// caller's medium; ole32 embeds through IPersistStorage instead.
HRESULT PictureObject::GetDataHere(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium) return E_POINTER;
    return DV_E_FORMATETC;
}

HRESULT PictureObject::QueryGetData(FORMATETC* format) {
    if (!format) return E_POINTER;
    // Only the format counts here: a blank object answers S_OK too, and GetData then gives
    // OLE_E_BLANK.
    return CheckFormat(format);
}

HRESULT PictureObject::GetCanonicalFormatEtc(FORMATETC* format, FORMATETC* canonical) {
    if (!format || !canonical) return E_POINTER;
    *canonical = *format;
    // The rendering does not depend on a target device, so requests that differ only in ptd mean
    // the same data.
    canonical->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT PictureObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL) {
    if (!format || !medium) return E_POINTER;
    return E_NOTIMPL;
}

HRESULT PictureObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) {
    if (!formats) return E_POINTER;
    *formats = nullptr;
    // No format can be set, as SetData takes none, so there is nothing to list for DATADIR_SET.
    if (direction != DATADIR_GET) return E_NOTIMPL;
    return FormatEnumerator::Create(kFormats, ARRAYSIZE(kFormats), 0, formats);
}

HRESULT PictureObject::DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) {
    if (!format || !connection) return E_POINTER;
    *connection = 0;
    if (!sink) return E_INVALIDARG;
    if (!m_dataAdvise) {
        HRESULT hr = CreateDataAdviseHolder(&m_dataAdvise);
        if (FAILED(hr)) return hr;
    }
    // The holder gets the object as data source so that it can send the first data at once for
    // ADVF_PRIMEFIRST.
    return m_dataAdvise->Advise(static_cast<IDataObject*>(this), format, flags, sink, connection);
}

HRESULT PictureObject::DUnadvise(DWORD connection) {
    return m_dataAdvise ? m_dataAdvise->Unadvise(connection) : OLE_E_NOCONNECTION;
}

HRESULT PictureObject::EnumDAdvise(IEnumSTATDATA** advises) {
    if (!advises) return E_POINTER;
    *advises = nullptr;
    return m_dataAdvise ? m_dataAdvise->EnumAdvise(advises) : S_OK;
}

}  // namespace picture_server
