// A structural check of an OLE compound file held in memory, made before the
// file goes to OLE: a damaged file whose sector chains or directory tree run
// in a circle would otherwise keep the platform's storage reading for ever.
#pragma once

#include <windows.h>

#include <cstddef>

namespace rv {

// True when the header is that of a compound file, every sector chain the
// file uses (FAT, DIFAT, directory, mini FAT, mini stream, each stream) ends
// without running in a circle or out of the file, and the directory's
// sibling and child links form a tree over valid entries.
// *rootClass, when given, receives the class the root entry names.
bool CompoundFileIsSound(const BYTE* data, std::size_t size, CLSID* rootClass = nullptr);

}  // namespace rv
