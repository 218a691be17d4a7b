#include "container/presentations.h"

#include <wrl/client.h>

#include "common/holders.h"

namespace rv {

using Microsoft::WRL::ComPtr;

namespace {

// Presentations the OLE cache can draw without the object's server.
bool DrawableFormat(CLIPFORMAT format) { return format == CF_METAFILEPICT || format == CF_DIB; }

FORMATETC PresentationFormat(CLIPFORMAT format, DWORD aspect) {
    return {format, nullptr, aspect, -1, DWORD(format == CF_METAFILEPICT ? TYMED_MFPICT : TYMED_HGLOBAL)};
}

// True when the object's cache already keeps a drawable presentation of `aspect`.
bool CachesDrawablePresentation(IOleCache* cache, DWORD aspect) {
    ComPtr<IEnumSTATDATA> entries;
    if (FAILED(cache->EnumCache(&entries)) || !entries) return false;
    STATDATA entry{};
    bool found = false;
    while (!found && entries->Next(1, &entry, nullptr) == S_OK) {
        found = DrawableFormat(entry.formatetc.cfFormat) && entry.formatetc.dwAspect == aspect;
        if (entry.formatetc.ptd) CoTaskMemFree(entry.formatetc.ptd);
        if (entry.pAdvSink) entry.pAdvSink->Release();
    }
    return found;
}

// True when the object tells the extent of its view of `aspect` while its
// cache holds no picture of it: the view is the object's own, not the
// cache's (which knows no extent without a picture).
bool DrawsItsOwnView(IOleObject* object, DWORD aspect) {
    ComPtr<IViewObject2> view;
    if (FAILED(object->QueryInterface(IID_PPV_ARGS(&view)))) return false;
    SIZEL extent{};
    return SUCCEEDED(view->GetExtent(aspect, -1, nullptr, &extent));
}

}  // namespace

void UpdateSavedPresentations(IOleObject* object) {
    if (!OleIsRunning(object)) return;
    ComPtr<IOleCache2> cache;
    ComPtr<IDataObject> data;
    if (FAILED(object->QueryInterface(IID_PPV_ARGS(&cache))) || FAILED(object->QueryInterface(IID_PPV_ARGS(&data))))
        return;
    cache->UpdateCache(data.Get(), UPDFCACHE_ONSAVECACHE, nullptr);
}

bool EnsureDrawablePresentation(IOleObject* object, DWORD aspect) {
    ComPtr<IOleCache> cache;
    if (FAILED(object->QueryInterface(IID_PPV_ARGS(&cache)))) return false;
    if (CachesDrawablePresentation(cache.Get(), aspect)) return false;
    ComPtr<IDataObject> data;
    object->QueryInterface(IID_PPV_ARGS(&data));
    bool added = false;
    for (CLIPFORMAT format : {CLIPFORMAT(CF_METAFILEPICT), CLIPFORMAT(CF_DIB)}) {
        FORMATETC wanted = PresentationFormat(format, aspect);
        // A running object that cannot give this format would leave the entry blank.
        if (data && OleIsRunning(object) && data->QueryGetData(&wanted) != S_OK) continue;
        DWORD connection = 0;
        if (SUCCEEDED(cache->Cache(&wanted, ADVFCACHE_ONSAVE, &connection))) {
            added = true;
            break;
        }
    }
    ComPtr<IOleCache2> cache2;
    if (!data || !OleIsRunning(object) || FAILED(cache.As(&cache2))) return false;
    if (added && DrawsItsOwnView(object, aspect)) return true;
    cache2->UpdateCache(data.Get(), UPDFCACHE_ALL, nullptr);
    return false;
}

namespace {

// Pixel size of the icon in an icon presentation, and the space between it
// and its label.
constexpr int kIconPixels = 32;
constexpr int kLabelGap = 2;
constexpr int kHimetricPerInch = 2540;
constexpr int kPixelsPerInch = 96;

// An icon presentation as the system draws one: the application icon with
// `label` centred below it, as a metafile picture in HIMETRIC. The icon is
// drawn into a bitmap first and copied into the metafile with StretchBlt:
// Wine plays that back, while an icon or a StretchDIBits record in a
// metafile plays back as nothing or as noise. Null when out of memory.
HGLOBAL IconPicture(const std::wstring& label) {
    UniqueDC memory(CreateCompatibleDC(nullptr));
    if (!memory) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, kIconPixels, kIconPixels, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    UniqueBitmap bitmap(CreateDIBSection(memory.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) return nullptr;
    // Declared after the bitmap: the bitmap is deselected before it is deleted.
    SavedDC selection(memory.Get());
    SelectObject(memory.Get(), bitmap.Get());
    RECT square{0, 0, kIconPixels, kIconPixels};
    FillRect(memory.Get(), &square, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(memory.Get(), 0, 0, LoadIconW(nullptr, IDI_APPLICATION), kIconPixels, kIconPixels, 0, nullptr,
               DI_NORMAL);
    const HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    SIZE text{};
    {
        SavedDC labelFont(memory.Get());
        SelectObject(memory.Get(), font);
        GetTextExtentPoint32W(memory.Get(), label.c_str(), int(label.size()), &text);
    }
    GdiFlush();

    const int width = text.cx > kIconPixels ? text.cx : kIconPixels;
    const int height = kIconPixels + kLabelGap + text.cy;
    // The recorder is closed on the only way out, which gives the metafile.
    HDC recorder = CreateMetaFileW(nullptr);
    if (!recorder) return nullptr;
    SetWindowOrgEx(recorder, 0, 0, nullptr);
    SetWindowExtEx(recorder, width, height, nullptr);
    StretchBlt(recorder, (width - kIconPixels) / 2, 0, kIconPixels, kIconPixels, memory.Get(), 0, 0, kIconPixels,
               kIconPixels, SRCCOPY);
    SelectObject(recorder, font);
    SetBkMode(recorder, TRANSPARENT);
    TextOutW(recorder, (width - text.cx) / 2, kIconPixels + kLabelGap, label.c_str(), int(label.size()));
    UniqueMetafile metafile(CloseMetaFile(recorder));
    if (!metafile) return nullptr;

    UniqueGlobal picture(GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT)));
    if (!picture) return nullptr;
    {
        LockedGlobal locked(picture.Get());
        auto* header = static_cast<METAFILEPICT*>(locked.Data());
        if (!header) return nullptr;
        *header = {MM_ANISOTROPIC, MulDiv(width, kHimetricPerInch, kPixelsPerInch),
                   MulDiv(height, kHimetricPerInch, kPixelsPerInch), metafile.Release()};
    }
    return picture.Release();
}

}  // namespace

HRESULT CacheIcon(IOleObject* object, const std::wstring& fileName) {
    ComPtr<IOleCache> cache;
    HRESULT hr = object->QueryInterface(IID_PPV_ARGS(&cache));
    if (FAILED(hr)) return hr;
    const auto slash = fileName.find_last_of(L"\\/:");
    HGLOBAL picture = IconPicture(slash == std::wstring::npos ? fileName : fileName.substr(slash + 1));
    if (!picture) return E_OUTOFMEMORY;
    FORMATETC format = PresentationFormat(CF_METAFILEPICT, DVASPECT_ICON);
    DWORD connection = 0;
    hr = cache->Cache(&format, ADVF_NODATA, &connection);
    STGMEDIUM medium{};
    medium.tymed = TYMED_MFPICT;
    medium.hMetaFilePict = picture;
    // The cache takes the picture over only when SetData succeeds.
    if (FAILED(hr) || FAILED(hr = cache->SetData(&format, &medium, TRUE))) ReleaseStgMedium(&medium);
    return hr;
}

}  // namespace rv
