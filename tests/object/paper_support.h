// What the paper tests share: a picture of fine detail (one-pixel checks in
// colours that change with the place) at 600 dpi, a page of 4 x 3 inches at
// that resolution, and the checks that every pixel of the picture came through
// onto a page or into an enhanced metafile.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "common/holders.h"
#include "object/rendering_support.h"

namespace papertest {

inline constexpr int kDpi = 600;
// The picture: 240 x 180 pixels, 0.4 x 0.3 inches at 600 dpi (whole numbers of
// HIMETRIC, so that its extent has exactly the page's ratio).
inline constexpr int kPictureWidth = 240;
inline constexpr int kPictureHeight = 180;
// The page: 4 x 3 inches at 600 dpi.
inline constexpr int kPageWidth = 4 * kDpi;
inline constexpr int kPageHeight = 3 * kDpi;

// The colour of the picture's pixel (x, y), y counted from the top.
COLORREF FineDetail(int x, int y);
// The picture as a packed DIB (CF_DIB) at 600 dpi.
rendertest::UniqueGlobal FinePicture();

// Each picture pixel covers `scale` x `scale` page pixels from `origin`: the
// corners of each are checked, or only its centre when `centreOnly` (for a
// playback that may place the blocks a pixel or two off).
::testing::AssertionResult ShowsEveryPixel(const rvtest::DibCanvas& page, POINT origin, int scale,
                                           bool centreOnly = false);

using UniqueEnhMetaFile = rv::UniqueHandle<HENHMETAFILE, &DeleteEnhMetaFile>;

// The device-independent bitmaps drawn into an enhanced metafile
// (EMR_STRETCHDIBITS records): how many, and the last one's destination,
// source size and pixels (24 or 32 bits each; top row first).
struct MetafilePicture {
    int stretches = 0;
    RECT destination{};
    LONG sourceWidth = 0, sourceHeight = 0;
    std::vector<COLORREF> pixels;
};
MetafilePicture PictureIn(HENHMETAFILE metafile);

// The metafile holds one bitmap, drawn into `frame`, with every pixel of the
// picture at its own size.
::testing::AssertionResult HoldsThePictureAtFullResolution(HENHMETAFILE metafile, const RECT& frame);

}  // namespace papertest
