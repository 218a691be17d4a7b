#include "support/packed_dib.h"

namespace rvtest {

namespace {

constexpr double kInchesPerMetre = 39.3700787;

}  // namespace

rv::UniqueGlobal MakeDib(int width, int height, const std::function<COLORREF(int, int)>& colour, int dpi) {
    const SIZE_T size = sizeof(BITMAPINFOHEADER) + SIZE_T(width) * height * 4;
    rv::UniqueGlobal dib(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size));
    if (!dib) return dib;
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib.Get()));
    header->biSize = sizeof *header;
    header->biWidth = width;
    header->biHeight = height;  // bottom-up, as most DIBs are
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biCompression = BI_RGB;
    header->biSizeImage = DWORD(width) * height * 4;
    header->biXPelsPerMeter = header->biYPelsPerMeter = LONG(dpi * kInchesPerMetre + 0.5);
    auto* bits = reinterpret_cast<DWORD*>(header + 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = colour(x, y);
            bits[(height - 1 - y) * width + x] = GetBValue(c) | GetGValue(c) << 8 | GetRValue(c) << 16;
        }
    }
    GlobalUnlock(dib.Get());
    return dib;
}

COLORREF DibPixel(HGLOBAL dib, int x, int y) {
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    const auto* bits = reinterpret_cast<const DWORD*>(header + 1);
    const DWORD p = bits[(header->biHeight - 1 - y) * header->biWidth + x];
    GlobalUnlock(dib);
    return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
}

}  // namespace rvtest
