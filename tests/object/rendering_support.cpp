/*
 * Makes pictures as stored OLE objects in memory and reads canvases back pixel by pixel to check
 * what was drawn where. A packed DIB is copied into the cache of a default handler, saved into a
 * storage and loaded again, so the object a test gets has its picture from the stored
 * presentation. The quadrant colours tie both ends together: they are painted by position and
 * later sampled near the corners, so a mirrored or flipped picture is noticed. Failures while
 * making an object are reported to the running test and come back as null.
 */
#include "object/rendering_support.h"

#include <vector>

#include "common/text_conversions.h"
#include "support/memory_storage.h"

namespace rendertest {

namespace {

// The class of the stored pictures: registered nowhere.
constexpr CLSID kUnregisteredClass = {0x5b0c1e6a, 0x2f43, 0x4d8e, {0x9a, 0x61, 0x3c, 0x7d, 0x12, 0x88, 0x40, 0x2e}};

UniqueGlobal CopyGlobal(HGLOBAL source) {
    const SIZE_T size = GlobalSize(source);
    UniqueGlobal copy(GlobalAlloc(GMEM_MOVEABLE, size));
    if (!copy) return copy;
    void* from = GlobalLock(source);
    void* to = GlobalLock(copy.Get());
    memcpy(to, from, size);
    GlobalUnlock(copy.Get());
    GlobalUnlock(source);
    return copy;
}

}  // namespace

// The right and bottom halves start at side / 2: with a side of 60, x = 29 is left and 30 is
// right; an odd side gives its extra pixel to the right or bottom.
COLORREF Quadrant(int x, int y, int width, int height) {
    const bool right = x >= width / 2, bottom = y >= height / 2;
    return bottom ? (right ? kBottomRight : kBottomLeft) : (right ? kTopRight : kTopLeft);
}

ComPtr<IOleObject> StoredPicture(HGLOBAL dib) {
    ComPtr<IStorage> storage = rvtest::MemoryStorage();
    if (!storage) {
        ADD_FAILURE() << "no storage in memory";
        return nullptr;
    }
    {
        // This scope releases the handler and its cache before the storage is loaded, so the
        // loaded object shares nothing with them but the storage.
        ComPtr<IOleObject> object;
        HRESULT hr = OleCreateDefaultHandler(kUnregisteredClass, nullptr, IID_PPV_ARGS(&object));
        ComPtr<IPersistStorage> persist;
        if (SUCCEEDED(hr)) hr = object.As(&persist);
        if (SUCCEEDED(hr)) hr = persist->InitNew(storage.Get());
        ComPtr<IOleCache> cache;
        if (SUCCEEDED(hr)) hr = object.As(&cache);
        FORMATETC format{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        DWORD connection = 0;
        if (SUCCEEDED(hr)) hr = cache->Cache(&format, ADVF_PRIMEFIRST, &connection);
        if (SUCCEEDED(hr)) {
            UniqueGlobal copy = CopyGlobal(dib);
            STGMEDIUM medium{};
            medium.tymed = TYMED_HGLOBAL;
            medium.hGlobal = copy.Get();
            // TRUE passes the block on only if the call succeeds; after a failure `copy` still
            // frees it. Handing over a copy leaves `dib` with the caller.
            hr = cache->SetData(&format, &medium, TRUE);
            if (SUCCEEDED(hr)) copy.Release();  // the cache owns it now
        }
        // OleSave also writes the class into the storage, which OleLoad needs. TRUE says it is the
        // storage given to InitNew, and SaveCompleted with null then lets the object go on using
        // it.
        if (SUCCEEDED(hr)) hr = OleSave(persist.Get(), storage.Get(), TRUE);
        if (SUCCEEDED(hr)) hr = persist->SaveCompleted(nullptr);
        if (FAILED(hr)) {
            ADD_FAILURE() << "making the stored picture: 0x" << std::hex << hr;
            return nullptr;
        }
        object->Close(OLECLOSE_NOSAVE);
    }
    ComPtr<IOleObject> loaded;
    const HRESULT hr = OleLoad(storage.Get(), IID_IOleObject, nullptr, reinterpret_cast<void**>(loaded.GetAddressOf()));
    if (FAILED(hr)) {
        ADD_FAILURE() << "OleLoad: 0x" << std::hex << hr;
        return nullptr;
    }
    return loaded;
}

ComPtr<IOleObject> SquarePicture() {
    UniqueGlobal dib = MakeDib(
        kSquarePictureSide, kSquarePictureSide,
        [](int x, int y) { return Quadrant(x, y, kSquarePictureSide, kSquarePictureSide); }, 96);
    return dib ? StoredPicture(dib.Get()) : nullptr;
}

::testing::AssertionResult ShowsQuadrantsIn(const rvtest::DibCanvas& canvas, const RECT& area) {
    // Samples two pixels in from each edge. Right and bottom are exclusive, hence the extra 1: for
    // {50, 0, 150, 100} the corners are read at (52, 2) and (147, 97).
    const int inset = 2;
    const struct {
        const char* corner;
        int x, y;
        COLORREF colour;
    } corners[] = {
        {"top left", area.left + inset, area.top + inset, kTopLeft},
        {"top right", area.right - 1 - inset, area.top + inset, kTopRight},
        {"bottom left", area.left + inset, area.bottom - 1 - inset, kBottomLeft},
        {"bottom right", area.right - 1 - inset, area.bottom - 1 - inset, kBottomRight},
    };
    for (const auto& c : corners) {
        const COLORREF got = canvas.Pixel(c.x, c.y);
        if (got != c.colour)
            return ::testing::AssertionFailure() << c.corner << " at (" << c.x << ", " << c.y << ") is 0x" << std::hex
                                                 << got << ", not 0x" << c.colour;
    }
    return ::testing::AssertionSuccess();
}

RECT DrawnArea(const rvtest::DibCanvas& canvas, COLORREF background) {
    // Starts inside out, so the first differing pixel sets all four sides. The + 1 makes right and
    // bottom exclusive: a lone pixel at (3, 4) gives {3, 4, 4, 5}.
    RECT area{canvas.Width(), canvas.Height(), -1, -1};
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            if (canvas.Pixel(x, y) == background) continue;
            area.left = std::min<LONG>(area.left, x);
            area.top = std::min<LONG>(area.top, y);
            area.right = std::max<LONG>(area.right, x + 1);
            area.bottom = std::max<LONG>(area.bottom, y + 1);
        }
    }
    if (area.right < 0) return RECT{0, 0, 0, 0};
    return area;
}

::testing::AssertionResult SameRect(const RECT& expected, const RECT& got) {
    if (expected.left == got.left && expected.top == got.top && expected.right == got.right &&
        expected.bottom == got.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected.left << "," << expected.top << "-" << expected.right
                                         << "," << expected.bottom << ", got " << got.left << "," << got.top << "-"
                                         << got.right << "," << got.bottom;
}

std::wstring SaveForLooking(const rvtest::DibCanvas& canvas, const wchar_t* name) {
    const std::wstring folder = rvtest::BesideExe(L"rendering");
    // Fails when the folder is already there, which does no harm; a folder that could not be made
    // shows up when the PNG is saved.
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\" + name + L".png";
    EXPECT_EQ(S_OK, canvas.SavePng(path.c_str())) << rv::ToUtf8(path);
    return path;
}

bool WriteBmpFile(HGLOBAL dib, const std::wstring& path) {
    const SIZE_T size = GlobalSize(dib);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfSize = DWORD(sizeof file + size);
    // Holds only for a DIB whose pixels follow a plain BITMAPINFOHEADER directly, with no colour
    // table or masks between: 14 + 40 = 54 bytes.
    file.bfOffBits = sizeof file + sizeof(BITMAPINFOHEADER);
    rv::UniqueHandleObject out(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // CreateFileW reports failure with this value, not with null, so the holder is emptied by hand
    // before it could try to close it.
    if (out.Get() == INVALID_HANDLE_VALUE) {
        out.Release();
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(out.Get(), &file, sizeof file, &written, nullptr) && written == sizeof file;
    const void* data = GlobalLock(dib);
    ok = ok && WriteFile(out.Get(), data, DWORD(size), &written, nullptr) && written == size;
    GlobalUnlock(dib);
    return ok;
}

}  // namespace rendertest
