// A structural check of an OLE compound file held in memory, made before the
// file goes to OLE: a damaged file whose sector chains or directory tree run
// in a circle would otherwise keep the platform's storage reading for ever.
// Plain bytes in: no platform type, so that it also builds and is fuzzed
// natively.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rv {

// A class identifier as the file stores it: 16 bytes, the layout of a CLSID.
struct ClassId {
    std::uint8_t bytes[16];
};

// True when the header is that of a compound file, every sector chain the
// file uses (FAT, DIFAT, directory, mini FAT, mini stream, each stream) ends
// without running in a circle or out of the file, the chain of each stream
// and of the mini stream holds at least the size its entry claims (a
// stream's data lies within the file), and the directory's sibling and
// child links form a tree over valid entries.
// *rootClass, when given, receives the class the root entry names.
bool CompoundFileIsSound(const std::uint8_t* data, std::size_t size, ClassId* rootClass = nullptr);

}  // namespace rv
