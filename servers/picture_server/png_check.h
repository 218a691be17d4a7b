// The chunk structure of a PNG file, checked before the file is decoded.
#pragma once

#include <windows.h>

#include <vector>

namespace picture_server {

// True when `bytes` start with the PNG signature.
bool LooksLikePng(const std::vector<BYTE>& bytes);

// True when every chunk of the PNG in `bytes`, from the first through IEND,
// lies inside the bytes and carries the checksum of its type and data.
bool PngChunksAreSound(const std::vector<BYTE>& bytes);

}  // namespace picture_server
