// Where load draws the objects of a project on its page: side by side in
// frames of the page's full height, with a 16-pixel margin around and
// between them (none on a page of 64 pixels or less either way). hit asks
// its questions about the same frames.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace rvhost {

// The frame of object `index` (from 0) of `count` on a page of that size;
// false with a message in *error when the page is too narrow to give each
// object a pixel.
bool ObjectFrame(int pageWidth, int pageHeight, std::size_t index, std::size_t count, RECT* frame,
                 std::wstring* error);

}  // namespace rvhost
