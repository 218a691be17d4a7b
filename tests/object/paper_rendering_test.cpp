// Drawing on paper: an object drawn into a printer-sized target keeps the
// resolution of its picture. A picture of fine detail (one-pixel checks) at
// 600 dpi, stored and loaded back without any server, is drawn into a 600 dpi
// page bitmap and into an enhanced metafile; every pixel of the picture must
// come through, which no screen-sized copy of it could give.
#include "object/ole_object_drawing.h"

#include <vector>

#include "object/rendering_support.h"

namespace {

using namespace rendertest;
using rv::DrawOleObject;
using rvtest::DibCanvas;

constexpr int kDpi = 600;
// The picture: 240 x 180 pixels, 0.4 x 0.3 inches at 600 dpi (whole numbers
// of HIMETRIC, so that its extent has exactly the page's ratio).
constexpr int kPictureWidth = 240;
constexpr int kPictureHeight = 180;
// The page: 4 x 3 inches at 600 dpi.
constexpr int kPageWidth = 4 * kDpi;
constexpr int kPageHeight = 3 * kDpi;

// One-pixel checks of black and a colour that changes with the place, so that
// any resampling, blurring or shift shows.
COLORREF FineDetail(int x, int y) {
    if ((x + y) % 2) return RGB(0, 0, 0);
    return RGB(x * 255 / kPictureWidth, y * 255 / kPictureHeight, 96 + (x / 40) * 30);
}

UniqueGlobal FinePicture() { return MakeDib(kPictureWidth, kPictureHeight, FineDetail, kDpi); }

// Each picture pixel covers `scale` x `scale` page pixels from `origin`: its
// corners are checked, or only its centre when `centreOnly` (a playback that
// may place the blocks a pixel or two off).
::testing::AssertionResult ShowsEveryPixel(const DibCanvas& page, POINT origin, int scale, bool centreOnly = false) {
    std::vector<POINT> probes = {POINT{scale / 2, scale / 2}};
    if (!centreOnly) probes = {POINT{0, 0}, POINT{scale - 1, 0}, POINT{0, scale - 1}, POINT{scale - 1, scale - 1}};
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            const COLORREF wanted = FineDetail(x, y);
            for (POINT corner : probes) {
                const int px = origin.x + x * scale + corner.x, py = origin.y + y * scale + corner.y;
                if (page.Pixel(px, py) != wanted)
                    return ::testing::AssertionFailure() << "picture pixel " << x << "," << y << " at page " << px << ","
                                                         << py << ": 0x" << std::hex << page.Pixel(px, py)
                                                         << " instead of 0x" << wanted;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

using Paper = OleTest;

TEST_F(Paper, AStoredPictureKeepsItsPixelsOnA600DpiPage) {
    UniqueGlobal dib = FinePicture();
    ComPtr<IOleObject> picture = StoredPicture(dib.Get());
    ASSERT_TRUE(picture);
    DibCanvas page(kPageWidth, kPageHeight);
    ASSERT_TRUE(page.Valid());

    // At its own size: pixel for pixel.
    const RECT own{300, 200, 300 + kPictureWidth, 200 + kPictureHeight};
    EXPECT_EQ(S_OK, DrawOleObject(page.Dc(), picture.Get(), own, true, true));
    EXPECT_TRUE(ShowsEveryPixel(page, {own.left, own.top}, 1));

    // Over the whole page, fitted: ten page pixels to each picture pixel.
    page.Fill(RGB(255, 255, 255));
    EXPECT_EQ(S_OK, DrawOleObject(page.Dc(), picture.Get(), {0, 0, kPageWidth, kPageHeight}, true, true));
    EXPECT_TRUE(ShowsEveryPixel(page, {0, 0}, 10));
    const std::wstring path = SaveForLooking(page, L"paper_600dpi_page");
    std::printf("600 dpi page: %s\n", Narrow(path).c_str());
    // A corner of the page at full size, where the one-pixel checks show.
    DibCanvas corner(480, 360);
    ASSERT_TRUE(BitBlt(corner.Dc(), 0, 0, corner.Width(), corner.Height(), page.Dc(), 0, 0, SRCCOPY));
    std::printf("its top left corner: %s\n", Narrow(SaveForLooking(corner, L"paper_600dpi_page_corner")).c_str());
}

struct StretchRecord {
    int found = 0;
    RECT destination{};
    LONG sourceWidth = 0, sourceHeight = 0;
    std::vector<COLORREF> pixels;  // top row first
};

int CALLBACK FindStretch(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
    auto* found = reinterpret_cast<StretchRecord*>(data);
    if (record->iType != EMR_STRETCHDIBITS) return 1;
    const auto* stretch = reinterpret_cast<const EMRSTRETCHDIBITS*>(record);
    const auto* base = reinterpret_cast<const BYTE*>(record);
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(base + stretch->offBmiSrc);
    ++found->found;
    found->destination = {stretch->xDest, stretch->yDest, stretch->xDest + stretch->cxDest,
                          stretch->yDest + stretch->cyDest};
    found->sourceWidth = stretch->cxSrc;
    found->sourceHeight = stretch->cySrc;
    if (header->biBitCount != 32 || header->biCompression != BI_RGB) return 1;
    const auto* bits = reinterpret_cast<const DWORD*>(base + stretch->offBitsSrc);
    const LONG height = std::abs(header->biHeight);
    for (LONG y = 0; y < height; ++y) {
        const LONG row = header->biHeight > 0 ? height - 1 - y : y;
        for (LONG x = 0; x < header->biWidth; ++x) {
            const DWORD p = bits[row * header->biWidth + x];
            found->pixels.push_back(RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF));
        }
    }
    return 1;
}

TEST_F(Paper, AStoredPictureGoesIntoAnEnhancedMetafileAtFullResolution) {
    UniqueGlobal dib = FinePicture();
    ComPtr<IOleObject> picture = StoredPicture(dib.Get());
    ASSERT_TRUE(picture);

    // A metafile whose picture frame is the drawing's frame: one logical unit
    // (a pixel of the reference device) for each pixel of the picture.
    const RECT frame{0, 0, kPictureWidth, kPictureHeight};
    rv::UniqueDC screen(CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr));
    ASSERT_TRUE(screen);
    const double himetricPerPixelX = GetDeviceCaps(screen.Get(), HORZSIZE) * 100.0 / GetDeviceCaps(screen.Get(), HORZRES);
    const double himetricPerPixelY = GetDeviceCaps(screen.Get(), VERTSIZE) * 100.0 / GetDeviceCaps(screen.Get(), VERTRES);
    const RECT himetricFrame{0, 0, LONG(frame.right * himetricPerPixelX + 0.5),
                             LONG(frame.bottom * himetricPerPixelY + 0.5)};
    HDC recording = CreateEnhMetaFileW(screen.Get(), nullptr, &himetricFrame, nullptr);
    ASSERT_NE(nullptr, recording);
    const HRESULT drawn = DrawOleObject(recording, picture.Get(), frame, true, true);
    using UniqueEnhMetaFile = rv::UniqueHandle<HENHMETAFILE, &DeleteEnhMetaFile>;
    UniqueEnhMetaFile metafile(CloseEnhMetaFile(recording));
    ASSERT_EQ(S_OK, drawn);
    ASSERT_TRUE(metafile);

    // The metafile holds the picture itself, every pixel, not a copy at
    // another size.
    StretchRecord record;
    EnumEnhMetaFile(nullptr, metafile.Get(), FindStretch, &record, nullptr);
    ASSERT_EQ(1, record.found);
    EXPECT_TRUE(EqualRect(&frame, &record.destination));
    EXPECT_EQ(kPictureWidth, record.sourceWidth);
    EXPECT_EQ(kPictureHeight, record.sourceHeight);
    ASSERT_EQ(size_t(kPictureWidth * kPictureHeight), record.pixels.size());
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
            ASSERT_EQ(FineDetail(x, y), record.pixels[y * kPictureWidth + x]) << x << "," << y;

    // Played onto a 600 dpi page, ten page pixels to each picture pixel.
    DibCanvas page(kPageWidth, kPageHeight);
    ASSERT_TRUE(page.Valid());
    const RECT target{0, 0, kPageWidth, kPageHeight};
    ASSERT_TRUE(PlayEnhMetaFile(page.Dc(), metafile.Get(), &target));
    EXPECT_TRUE(ShowsEveryPixel(page, {0, 0}, 10, true));
    const std::wstring path = SaveForLooking(page, L"paper_enhanced_metafile");
    std::printf("enhanced metafile played at 600 dpi: %s\n", Narrow(path).c_str());
}

}  // namespace
