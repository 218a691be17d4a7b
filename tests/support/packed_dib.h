// Packed DIBs (CF_DIB) made in memory, pixel by pixel, and read back.
#pragma once

#include <windows.h>

#include <functional>

#include "common/holders.h"

namespace rvtest {

// A packed DIB (CF_DIB) of `width` x `height` 32-bit pixels, colour of each
// pixel from `colour(x, y)` with y counted from the top, at `dpi` (0: no
// resolution recorded).
rv::UniqueGlobal MakeDib(int width, int height, const std::function<COLORREF(int, int)>& colour, int dpi);

// The colour of pixel (x, y) of a DIB made by MakeDib.
COLORREF DibPixel(HGLOBAL dib, int x, int y);

}  // namespace rvtest
