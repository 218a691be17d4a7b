// Where print puts the objects on a printed page, as a report's bands lie:
// one under the other, each as wide as the page between its margins, `perPage`
// bands of equal height a page. The margins are half an inch from the sheet's
// edges, or the edge of the printable part where that lies further in; an
// eighth of an inch lies between two bands. Frames are in device units, which
// start at the printable part's top left corner.
#pragma once

#include <windows.h>

#include <string>

#include "rvhost/printer_device.h"

namespace rvhost {

// The frame of band `slot` (from 0) of `perPage` on the page; false with a
// message in *error when the page is too small to give each band a pixel.
bool PrintedFrame(const PageGeometry& page, int perPage, int slot, RECT* frame, std::wstring* error);

}  // namespace rvhost
