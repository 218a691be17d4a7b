// A page to draw on: a white 32-bit top-down DIB section selected into a
// memory device context, written out as PNG through WIC's encoder.
#pragma once

#include <windows.h>

#include "common/holders.h"

#include "rvhost/page_format.h"

#include <cstdint>
#include <string>

namespace rvhost {

class PageBitmap {
public:
    PageBitmap(int width, int height);
    PageBitmap(const PageBitmap&) = delete;
    PageBitmap& operator=(const PageBitmap&) = delete;
    ~PageBitmap();

    bool Valid() const { return m_dc && m_bitmap; }
    HDC DC() const { return m_dc.Get(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // 0x00RRGGBB of pixel (x, y).
    std::uint32_t Pixel(int x, int y) const;

    // Encodes the page in the format `path`'s extension names (PNG, BMP, JPEG
    // or TIFF) into a temporary file beside it and renames that over `path`.
    // false with a message in *error.
    bool WritePage(const std::wstring& path, std::wstring* error) const;

private:
    int m_width;
    int m_height;
    rv::UniqueDC m_dc;
    rv::UniqueBitmap m_bitmap;
    HGDIOBJ m_oldBitmap = nullptr;
    std::uint32_t* m_pixels = nullptr;
};

}  // namespace rvhost
