// A picture embedded through the server keeps drawing when the server is
// gone: the container caches a presentation (CF_DIB or CF_METAFILEPICT) in
// the object's data cache, saves with OleSave, and after the server is
// unregistered OleLoad gives ole32's default handler, which draws from it.
#include "common/holders.h"

#include "server/picture_server_fixture.h"
#include "support/known_gaps.h"

namespace {

using namespace servertest;

struct CacheCase {
    const char* name;
    DWORD render;            // of OleCreateFromFile
    CLIPFORMAT renderFormat; // for OLERENDER_FORMAT
    CLIPFORMAT cacheFormat;  // cached with IOleCache::Cache afterwards, 0 for none
    DWORD cacheFlags;
};

void PrintTo(const CacheCase& c, std::ostream* out) { *out << c.name; }

// Has the object's data cache keep a presentation in clipboard format `cf`.
HRESULT CachePresentation(IOleObject* object, CLIPFORMAT cf, DWORD flags) {
    ComPtr<IOleCache> cache;
    HRESULT hr = object->QueryInterface(IID_PPV_ARGS(&cache));
    if (FAILED(hr)) return hr;
    FORMATETC format = PictureFormat(cf);
    DWORD connection = 0;
    hr = cache->Cache(&format, flags, &connection);
    if (SUCCEEDED(hr) && connection == 0) return E_UNEXPECTED;
    return hr;
}

// The object saved in a storage, loaded as a container loads it while the
// server is unregistered; the server is registered again when this goes.
class LoadedWithoutServer {
public:
    LoadedWithoutServer(ServerDll& server, IStorage* storage) : m_gone(server) {
        m_hr = m_gone.Result();
        if (SUCCEEDED(m_hr)) m_object = LoadObject(storage, m_hr);
    }
    HRESULT Result() const { return m_hr; }
    ComPtr<IOleObject>& Object() { return m_object; }

private:
    Unregistered m_gone;
    HRESULT m_hr = E_FAIL;
    ComPtr<IOleObject> m_object;
};

class DrawWithoutServer : public PictureServerTest, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(DrawWithoutServer, TheCachedPresentationDrawsThePicture) {
    const CacheCase& c = GetParam();
    FORMATETC renderFormat = PictureFormat(c.renderFormat);
    Embedded embedded = EmbedFile(DataFile(L"quadrants.bmp"), c.render, c.renderFormat ? &renderFormat : nullptr);
    ASSERT_EQ(S_OK, embedded.hr);
    if (c.cacheFormat) {
        ASSERT_EQ(S_OK, CachePresentation(embedded.object.Get(), c.cacheFormat, c.cacheFlags));
    }
    ASSERT_EQ(S_OK, SaveObject(embedded.object.Get(), embedded.storage.Get()));
    embedded.object.Reset();

    LoadedWithoutServer withoutServer(Server(), embedded.storage.Get());
    ASSERT_EQ(S_OK, withoutServer.Result());
    ComPtr<IOleObject>& loaded = withoutServer.Object();
    // Not the server's object: the default handler has no IPersistFile.
    ComPtr<IPersistFile> file;
    EXPECT_EQ(E_NOINTERFACE, loaded.As(&file));

    rvtest::DibCanvas canvas(2 * kPictureWidth, 2 * kPictureHeight);
    ASSERT_EQ(S_OK, DrawInto(loaded.Get(), canvas, {0, 0, canvas.Width(), canvas.Height()}));
    EXPECT_TRUE(ShowsQuadrants(canvas, {0, 0, canvas.Width(), canvas.Height()}, kQuadrants));

    ComPtr<IViewObject2> view;
    ASSERT_EQ(S_OK, loaded.As(&view));
    SIZEL extent{};
    ASSERT_EQ(S_OK, view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &extent));
    // 64 x 48 pixels at 96 dpi; the cache rounds a DIB's size down.
    EXPECT_NEAR(1693, extent.cx, 1);
    EXPECT_NEAR(1270, extent.cy, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Presentations, DrawWithoutServer,
    ::testing::Values(CacheCase{"RenderFormatDib", OLERENDER_FORMAT, CF_DIB, 0, 0},
                      CacheCase{"RenderFormatMetafile", OLERENDER_FORMAT, CF_METAFILEPICT, 0, 0},
                      CacheCase{"RenderDrawCacheDibOnSave", OLERENDER_DRAW, 0, CF_DIB, ADVFCACHE_ONSAVE},
                      CacheCase{"RenderDrawCacheMetafileOnSave", OLERENDER_DRAW, 0, CF_METAFILEPICT, ADVFCACHE_ONSAVE},
                      CacheCase{"RenderDrawCacheDibPrimeFirst", OLERENDER_DRAW, 0, CF_DIB, ADVF_PRIMEFIRST},
                      CacheCase{"RenderDrawCacheMetafileNoFlags", OLERENDER_DRAW, 0, CF_METAFILEPICT, 0},
                      CacheCase{"RenderNoneCacheDibOnSave", OLERENDER_NONE, 0, CF_DIB, ADVFCACHE_ONSAVE}),
    [](const auto& info) { return std::string(info.param.name); });

using PresentationCache = PictureServerTest;

// An object made with OLERENDER_DRAW alone keeps in its cache what it needs
// to draw itself: saved and loaded again, it draws without its server.
TEST_F(PresentationCache, RenderDrawAloneDrawsWithoutTheServer) {
    Embedded embedded = EmbedFile(DataFile(L"quadrants.bmp"), OLERENDER_DRAW);
    ASSERT_EQ(S_OK, embedded.hr);
    ASSERT_EQ(S_OK, SaveObject(embedded.object.Get(), embedded.storage.Get()));
    embedded.object.Reset();

    LoadedWithoutServer withoutServer(Server(), embedded.storage.Get());
    ASSERT_EQ(S_OK, withoutServer.Result());
    ComPtr<IOleObject>& loaded = withoutServer.Object();
    rvtest::DibCanvas canvas(kPictureWidth, kPictureHeight);
    const HRESULT drawn = DrawInto(loaded.Get(), canvas, {0, 0, kPictureWidth, kPictureHeight});
    rvtest::TodoWine(rvtest::kNoDrawPresentation, [&] {
        EXPECT_EQ(S_OK, drawn);
        EXPECT_TRUE(ShowsQuadrants(canvas, {0, 0, kPictureWidth, kPictureHeight}, kQuadrants));
    });
}

// A presentation cached "on save" follows the picture: after the object
// loads another file, the next save stores the new picture.
TEST_F(PresentationCache, AnOnSavePresentationTakesThePictureOfTheLatestSave) {
    Embedded embedded = EmbedFile(DataFile(L"quadrants.bmp"), OLERENDER_DRAW);
    ASSERT_EQ(S_OK, embedded.hr);
    ASSERT_EQ(S_OK, CachePresentation(embedded.object.Get(), CF_DIB, ADVFCACHE_ONSAVE));
    ASSERT_EQ(S_OK, SaveObject(embedded.object.Get(), embedded.storage.Get()));

    ComPtr<IPersistFile> file;
    ASSERT_EQ(S_OK, embedded.object.As(&file));
    ASSERT_EQ(S_OK, file->Load(DataFile(L"quadrants_mirrored.bmp").c_str(), STGM_READ));
    ASSERT_EQ(S_OK, SaveObject(embedded.object.Get(), embedded.storage.Get()));
    file.Reset();
    embedded.object.Reset();

    LoadedWithoutServer withoutServer(Server(), embedded.storage.Get());
    ASSERT_EQ(S_OK, withoutServer.Result());
    ComPtr<IOleObject>& loaded = withoutServer.Object();
    rvtest::DibCanvas canvas(kPictureWidth, kPictureHeight);
    ASSERT_EQ(S_OK, DrawInto(loaded.Get(), canvas, {0, 0, kPictureWidth, kPictureHeight}));
    EXPECT_TRUE(ShowsQuadrants(canvas, {0, 0, kPictureWidth, kPictureHeight}, kMirroredQuadrants));
}

// What the default handler gives from the cache is the picture with every
// pixel, not a copy at screen resolution: a 300 dpi picture keeps its 64 x 48
// pixels, where a 96 dpi copy of its size would have 20 x 15.
TEST_F(PresentationCache, TheCachedPresentationHasEveryPixelOfThePicture) {
    for (CLIPFORMAT cf : {CF_DIB, CF_METAFILEPICT}) {
        SCOPED_TRACE(cf == CF_DIB ? "CF_DIB" : "CF_METAFILEPICT");
        Embedded embedded = EmbedFile(DataFile(L"quadrants_300dpi.bmp"), OLERENDER_DRAW);
        ASSERT_EQ(S_OK, embedded.hr);
        ASSERT_EQ(S_OK, CachePresentation(embedded.object.Get(), cf, ADVFCACHE_ONSAVE));
        ASSERT_EQ(S_OK, SaveObject(embedded.object.Get(), embedded.storage.Get()));
        embedded.object.Reset();

        LoadedWithoutServer withoutServer(Server(), embedded.storage.Get());
        ASSERT_EQ(S_OK, withoutServer.Result());
        ComPtr<IDataObject> data;
        ASSERT_EQ(S_OK, withoutServer.Object().As(&data));
        FORMATETC format = PictureFormat(cf);
        STGMEDIUM medium{};
        ASSERT_EQ(S_OK, data->GetData(&format, &medium));
        SIZE pixels{};
        {
            // Both media are global memory: a DIB, or a METAFILEPICT.
            const rv::LockedGlobal lock(medium.hGlobal);
            if (cf == CF_DIB) {
                const auto* info = static_cast<const BITMAPINFOHEADER*>(lock.Data());
                if (info) pixels = {info->biWidth, info->biHeight};
            } else if (const auto* picture = static_cast<const METAFILEPICT*>(lock.Data())) {
                MetafileRecords records;
                EnumMetaFile(nullptr, picture->hMF, CollectRecords, reinterpret_cast<LPARAM>(&records));
                EXPECT_EQ(1u, records.dibs.size());
                if (!records.dibs.empty()) pixels = records.dibs[0];
            }
        }
        ReleaseStgMedium(&medium);
        EXPECT_EQ(kPictureWidth, pixels.cx);
        EXPECT_EQ(kPictureHeight, pixels.cy);
    }
}

// A metafile picture that fills its whole extent with `colour`.
HGLOBAL SolidMetafilePicture(COLORREF colour, SIZEL extent) {
    HDC recorder = CreateMetaFileW(nullptr);
    SetWindowOrgEx(recorder, 0, 0, nullptr);
    SetWindowExtEx(recorder, 32, 32, nullptr);
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT all = {0, 0, 32, 32};
    FillRect(recorder, &all, brush);
    DeleteObject(brush);
    HMETAFILE metafile = CloseMetaFile(recorder);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    auto* picture = static_cast<METAFILEPICT*>(GlobalLock(memory));
    *picture = {MM_ANISOTROPIC, extent.cx, extent.cy, metafile};
    GlobalUnlock(memory);
    return memory;
}

// The object draws its content itself; an icon the container cached (Wine
// gives no icon of a class) draws through the object from the cache.
TEST_F(PresentationCache, AnIconTheContainerCachedDrawsThroughTheObject) {
    Embedded embedded = EmbedFile(DataFile(L"quadrants.bmp"), OLERENDER_DRAW);
    ASSERT_EQ(S_OK, embedded.hr);
    ComPtr<IOleCache> cache;
    ASSERT_EQ(S_OK, embedded.object.As(&cache));
    FORMATETC icon = {CF_METAFILEPICT, nullptr, DVASPECT_ICON, -1, TYMED_MFPICT};
    DWORD connection = 0;
    ASSERT_EQ(S_OK, cache->Cache(&icon, ADVF_NODATA, &connection));
    STGMEDIUM medium{};
    medium.tymed = TYMED_MFPICT;
    medium.hMetaFilePict = SolidMetafilePicture(RGB(0, 0, 255), {847, 847});
    const HRESULT set = cache->SetData(&icon, &medium, TRUE);
    if (FAILED(set)) ReleaseStgMedium(&medium);  // the cache owns it only on success
    ASSERT_EQ(S_OK, set);

    rvtest::DibCanvas canvas(40, 40);
    ASSERT_EQ(S_OK, DrawInto(embedded.object.Get(), canvas, {4, 4, 36, 36}, DVASPECT_ICON));
    EXPECT_EQ(RGB(0, 0, 255), canvas.Pixel(20, 20));
    EXPECT_EQ(RGB(255, 255, 255), canvas.Pixel(1, 1));
    SIZEL extent{};
    ASSERT_EQ(S_OK, embedded.object->GetExtent(DVASPECT_ICON, &extent));
    EXPECT_EQ(847, extent.cx);
    EXPECT_EQ(847, extent.cy);
    // The content is still the picture.
    ASSERT_EQ(S_OK, DrawInto(embedded.object.Get(), canvas, {0, 0, 40, 40}));
    EXPECT_TRUE(ShowsQuadrants(canvas, {0, 0, 40, 40}, kQuadrants));
}

// Without a cached icon the object has no icon to draw.
TEST_F(PresentationCache, WithoutACachedIconTheIconAspectFails) {
    Embedded embedded = EmbedFile(DataFile(L"quadrants.bmp"), OLERENDER_DRAW);
    ASSERT_EQ(S_OK, embedded.hr);
    rvtest::DibCanvas canvas(8, 8);
    EXPECT_TRUE(FAILED(DrawInto(embedded.object.Get(), canvas, {0, 0, 8, 8}, DVASPECT_ICON)));
    EXPECT_EQ(RGB(255, 255, 255), canvas.Pixel(4, 4));
    SIZEL extent = {-1, -1};
    EXPECT_TRUE(FAILED(embedded.object->GetExtent(DVASPECT_ICON, &extent)));
}

}  // namespace
