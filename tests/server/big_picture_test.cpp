// Big pictures: any picture within the server's limit embeds, saves, loads
// and draws, and what it stores is the picture file plus a presentation of
// bounded size; a picture past the limit is refused and the object keeps the
// picture it had.
#include "server/picture_server_fixture.h"
#include "server/picture_files.h"

namespace {

using namespace servertest;

// The quadrant colours, with a little noise (`noise` > 0) as a photograph
// has, so that a JPEG of it is about as big as one of a photograph.
RowFiller Quadrants(UINT width, UINT height, int amount = 0) {
    return [=](UINT y, BYTE* row) {
        DWORD seed = y * 2654435761u;
        for (UINT x = 0; x < width; ++x, row += 3) {
            const bool top = y < height / 2, left = x < width / 2;
            const COLORREF colour = top ? (left ? kQuadrants.topLeft : kQuadrants.topRight)
                                        : (left ? kQuadrants.bottomLeft : kQuadrants.bottomRight);
            seed = seed * 1103515245u + 12345u;
            const int noise = amount ? static_cast<int>(seed % (2 * amount + 1)) - amount : 0;
            row[0] = static_cast<BYTE>(std::clamp(GetBValue(colour) + noise, 0, 255));
            row[1] = static_cast<BYTE>(std::clamp(GetGValue(colour) + noise, 0, 255));
            row[2] = static_cast<BYTE>(std::clamp(GetRValue(colour) + noise, 0, 255));
        }
    };
}

// A storage in memory whose size can be read, as a container keeps one.
struct SizedStorage {
    ComPtr<ILockBytes> bytes;
    ComPtr<IStorage> storage;
    SizedStorage() {
        if (SUCCEEDED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)))
            StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                         &storage);
    }
    ULONGLONG Size() const {
        STATSTG stat{};
        return SUCCEEDED(bytes->Stat(&stat, STATFLAG_NONAME)) ? stat.cbSize.QuadPart : 0;
    }
};

// Has the object's cache keep `format`, refreshed on each save, and fills it
// now: what the container does with a new object.
HRESULT CacheOnSave(IOleObject* object, CLIPFORMAT format) {
    ComPtr<IOleCache2> cache;
    ComPtr<IDataObject> data;
    HRESULT hr = object->QueryInterface(IID_PPV_ARGS(&cache));
    if (SUCCEEDED(hr)) hr = object->QueryInterface(IID_PPV_ARGS(&data));
    FORMATETC wanted = PictureFormat(format);
    DWORD connection = 0;
    if (SUCCEEDED(hr)) hr = cache->Cache(&wanted, ADVFCACHE_ONSAVE, &connection);
    if (SUCCEEDED(hr)) hr = cache->UpdateCache(data.Get(), UPDFCACHE_ALL, nullptr);
    return hr;
}

HRESULT Embed(const std::wstring& file, SizedStorage& target, ComPtr<IOleObject>& object) {
    if (!target.storage) return E_OUTOFMEMORY;
    return OleCreateFromFile(CLSID_NULL, file.c_str(), IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr,
                             target.storage.Get(), reinterpret_cast<void**>(object.GetAddressOf()));
}

// The pixel size of the snapshot the object gives as CF_DIB.
SIZE SnapshotPixels(IOleObject* object) {
    ComPtr<IDataObject> data;
    if (FAILED(object->QueryInterface(IID_PPV_ARGS(&data)))) return {};
    FORMATETC format = PictureFormat(CF_DIB);
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return {};
    SIZE size{};
    if (const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(medium.hGlobal))) {
        size = {header->biWidth, header->biHeight};
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return size;
}

class BigPicture : public PictureServerTest {
protected:
    ScratchFolder m_folder;
};

TEST_F(BigPicture, ATenThousandBySevenThousandFiveHundredJpegEmbedsSavesLoadsAndDraws) {
    constexpr UINT kWidth = 10000, kHeight = 7500;
    const std::wstring file = m_folder.File(L"big.jpg");
    ASSERT_EQ(S_OK, WritePicture(file, {GUID_ContainerFormatJpeg, kWidth, kHeight}, Quadrants(kWidth, kHeight, 16)));
    const ULONGLONG fileSize = FileSize(file);

    SizedStorage stored;
    ComPtr<IOleObject> object;
    ASSERT_EQ(S_OK, Embed(file, stored, object));
    ASSERT_EQ(S_OK, CacheOnSave(object.Get(), CF_METAFILEPICT));
    ASSERT_EQ(S_OK, SaveObject(object.Get(), stored.storage.Get()));
    // Saved twice, as a project is: the second save takes no more room.
    ASSERT_EQ(S_OK, SaveObject(object.Get(), stored.storage.Get()));
    object.Reset();
    // The file as it came, beside a snapshot of at most the capped size.
    const ULONGLONG snapshotBytes = picture_server::kMaxSnapshotPixels * 3;
    EXPECT_LE(stored.Size(), 2 * fileSize + snapshotBytes) << "file " << fileSize << " bytes";

    HRESULT hr = E_FAIL;
    ComPtr<IOleObject> loaded = LoadObject(stored.storage.Get(), hr);
    ASSERT_EQ(S_OK, hr);
    rvtest::DibCanvas canvas(400, 300);
    ASSERT_EQ(S_OK, DrawInto(loaded.Get(), canvas, {0, 0, 400, 300}));
    EXPECT_TRUE(ShowsQuadrants(canvas, {0, 0, 400, 300}, kQuadrants, 8));
    const SIZE snapshot = SnapshotPixels(loaded.Get());
    EXPECT_LE(static_cast<ULONGLONG>(snapshot.cx) * snapshot.cy, picture_server::kMaxSnapshotPixels);
    EXPECT_NEAR(static_cast<double>(kWidth) / kHeight, static_cast<double>(snapshot.cx) / snapshot.cy, 0.01);
    loaded.Reset();

    Unregistered gone(Server());
    ASSERT_EQ(S_OK, gone.Result());
    ComPtr<IOleObject> withoutServer = LoadObject(stored.storage.Get(), hr);
    ASSERT_EQ(S_OK, hr);
    canvas.Fill(RGB(255, 255, 255));
    ASSERT_EQ(S_OK, DrawInto(withoutServer.Get(), canvas, {0, 0, 400, 300}));
    EXPECT_TRUE(ShowsQuadrants(canvas, {0, 0, 400, 300}, kQuadrants, 24));
}

// One bit per pixel keeps a picture of more pixels than the limit small.
RowFiller White(UINT width) {
    return [=](UINT, BYTE* row) { std::fill(row, row + (width + 7) / 8, 0xFF); };
}

TEST_F(BigPicture, APicturePastTheLimitIsRefusedAndTheObjectKeepsItsPicture) {
    constexpr UINT kWidth = 12000, kHeight = 9000;
    static_assert(static_cast<unsigned long long>(kWidth) * kHeight > picture_server::kMaxPicturePixels);
    const std::wstring file = m_folder.File(L"too_big.png");
    const PictureLayout layout{GUID_ContainerFormatPng, kWidth, kHeight, GUID_WICPixelFormatBlackWhite, 1};
    ASSERT_EQ(S_OK, WritePicture(file, layout, White(kWidth)));

    SizedStorage refused;
    ComPtr<IOleObject> nothing;
    EXPECT_EQ(picture_server::kPictureTooLarge, Embed(file, refused, nothing));
    EXPECT_FALSE(nothing);

    SizedStorage stored;
    ComPtr<IOleObject> object;
    ASSERT_EQ(S_OK, Embed(DataFile(L"quadrants.png"), stored, object));
    ComPtr<IPersistFile> persist;
    ASSERT_EQ(S_OK, object.As(&persist));
    EXPECT_EQ(picture_server::kPictureTooLarge, persist->Load(file.c_str(), STGM_READ));
    rvtest::DibCanvas canvas(kPictureWidth, kPictureHeight);
    ASSERT_EQ(S_OK, DrawInto(object.Get(), canvas, {0, 0, kPictureWidth, kPictureHeight}));
    EXPECT_TRUE(ShowsQuadrants(canvas, {0, 0, kPictureWidth, kPictureHeight}, kQuadrants));
}

// The snapshot keeps a picture's own pixels up to the cap; past it the
// picture is reduced, in its own shape, to at most the cap.
TEST_F(BigPicture, TheSnapshotKeepsThePicturesPixelsUpToTheCap) {
    const struct {
        UINT width, height;
        LONG snapshotWidth, snapshotHeight;
    } cases[] = {
        {2400, 1800, 2400, 1800},  // just the cap
        {4800, 3600, 2400, 1800},  // four times the cap
        {2401, 1800, 2400, 1799},  // just past it
        {60000, 100, 50911, 84},   // a long strip
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::wstring file = m_folder.File(L"sized.png");
        ASSERT_EQ(S_OK, WritePicture(file, {GUID_ContainerFormatPng, c.width, c.height}, Quadrants(c.width, c.height)));
        SizedStorage stored;
        ComPtr<IOleObject> object;
        ASSERT_EQ(S_OK, Embed(file, stored, object));
        const SIZE snapshot = SnapshotPixels(object.Get());
        EXPECT_EQ(c.snapshotWidth, snapshot.cx);
        EXPECT_EQ(c.snapshotHeight, snapshot.cy);
        EXPECT_LE(static_cast<ULONGLONG>(snapshot.cx) * snapshot.cy, picture_server::kMaxSnapshotPixels);
    }
}

}  // namespace
