/*
 * Makes a picture in which a pixel differs from those beside, above and below it, and tests that
 * none was lost on a rendered page or in an enhanced metafile. One colour function both paints the
 * picture and supplies the expected values, so a change to it moves both sides together. For a
 * metafile, an enumeration callback fills a MetafilePicture, which is then compared by count,
 * place, size and pixels.
 */
#include "object/paper_support.h"

namespace papertest {

// Blue runs from 96 to 246, as x / 40 is at most 5, so a coloured pixel is never black. Pixel
// (239, 1) gives RGB(253, 1, 246), its neighbour (238, 1) black.
COLORREF FineDetail(int x, int y) {
    if ((x + y) % 2) return RGB(0, 0, 0);
    return RGB(x * 255 / kPictureWidth, y * 255 / kPictureHeight, 96 + (x / 40) * 30);
}

rendertest::UniqueGlobal FinePicture() { return rendertest::MakeDib(kPictureWidth, kPictureHeight, FineDetail, kDpi); }

::testing::AssertionResult ShowsEveryPixel(const rvtest::DibCanvas& page, POINT origin, int scale, bool centreOnly) {
    // At scale 4 the corners lie at 0 and 3, so a shift by one page pixel touches a neighbour of
    // another colour; the centre, at 2, tolerates it.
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

namespace {

// Returning 1 keeps the enumeration going; 0 would stop it before later bitmaps were counted.
int CALLBACK CollectStretch(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
    if (record->iType != EMR_STRETCHDIBITS) return 1;
    auto* found = reinterpret_cast<MetafilePicture*>(data);
    const auto* stretch = reinterpret_cast<const EMRSTRETCHDIBITS*>(record);
    const auto* base = reinterpret_cast<const BYTE*>(record);
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(base + stretch->offBmiSrc);
    ++found->stretches;
    found->destination = {stretch->xDest, stretch->yDest, stretch->xDest + stretch->cxDest,
                          stretch->yDest + stretch->cyDest};
    found->sourceWidth = stretch->cxSrc;
    found->sourceHeight = stretch->cySrc;
    // Only the last bitmap's pixels are kept. A format not decoded below leaves them empty, which
    // the caller sees as a wrong pixel count.
    found->pixels.clear();
    const int bytesPerPixel = header->biBitCount / 8;
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || header->biCompression != BI_RGB) return 1;
    const BYTE* bits = base + stretch->offBitsSrc;
    // Rows are padded to four bytes: 3 pixels of 24 bits give (72 + 31) / 32 * 4 = 12 bytes, not
    // 9.
    const LONG stride = (header->biWidth * header->biBitCount + 31) / 32 * 4;
    const LONG height = std::abs(header->biHeight);
    for (LONG y = 0; y < height; ++y) {
        // A positive height means that the bottom row is stored first.
        const LONG row = header->biHeight > 0 ? height - 1 - y : y;
        for (LONG x = 0; x < header->biWidth; ++x) {
            const BYTE* p = bits + row * stride + x * bytesPerPixel;
            found->pixels.push_back(RGB(p[2], p[1], p[0]));
        }
    }
    return 1;
}

}  // namespace

MetafilePicture PictureIn(HENHMETAFILE metafile) {
    MetafilePicture picture;
    EnumEnhMetaFile(nullptr, metafile, CollectStretch, &picture, nullptr);
    return picture;
}

::testing::AssertionResult HoldsThePictureAtFullResolution(HENHMETAFILE metafile, const RECT& frame) {
    const MetafilePicture picture = PictureIn(metafile);
    if (picture.stretches != 1) return ::testing::AssertionFailure() << picture.stretches << " bitmaps drawn";
    if (!EqualRect(&picture.destination, &frame)) return ::testing::AssertionFailure() << "drawn elsewhere";
    if (picture.sourceWidth != kPictureWidth || picture.sourceHeight != kPictureHeight)
        return ::testing::AssertionFailure() << "a bitmap of " << picture.sourceWidth << " x " << picture.sourceHeight;
    // Must precede the loop, which indexes the pixels without a bounds check.
    if (picture.pixels.size() != size_t(kPictureWidth) * kPictureHeight)
        return ::testing::AssertionFailure() << picture.pixels.size() << " pixels read";
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
            if (picture.pixels[y * kPictureWidth + x] != FineDetail(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
    return ::testing::AssertionSuccess();
}

}  // namespace papertest
