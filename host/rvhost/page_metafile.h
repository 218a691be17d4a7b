// The page as the printer prints it, recorded as an enhanced metafile
// referenced to the printer's device context (the form a spooler keeps a
// page in), so that a preview plays it back at the printer's resolution.
#pragma once

#include <string>

#include "common/host_interfaces.h"

#include "rvhost/printer_device.h"

namespace rvhost {

// Draws the object with Show (that destination) into the frame print gives
// a page's only object, records it into a temporary file beside `path` and
// renames it over `path`. The page's geometry and the frame in *page and
// *frame; false with a message in *error.
bool WritePageMetafile(rv::IRvXObject* object, const PrintSettings& settings, int destination, const std::wstring& path,
                       PageGeometry* page, RECT* frame, std::wstring* error);

}  // namespace rvhost
