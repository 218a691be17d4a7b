/*
 * Reads, checks and writes a block header of three little-endian 32-bit fields at offsets 0, 4 and
 * 8.
 */
#include "object/block_header.h"

#include "object/little_endian.h"

namespace rv {

const char* BlockCheckName(BlockCheck check) {
    switch (check) {
        case BlockCheck::Loadable: return "loadable";
        case BlockCheck::TooShort: return "shorter than a block header";
        case BlockCheck::ForeignSignature: return "foreign signature";
        case BlockCheck::SizeBeyondData: return "data size beyond the data";
    }
    return "unknown";
}

// On ForeignSignature and SizeBeyondData the fields are already stored in header; only TooShort
// leaves it untouched.
BlockCheck CheckBlockHeader(const std::uint8_t* bytes, std::uint64_t available, EmbeddedBlockHeader* header) {
    if (available < kBlockHeaderSize) return BlockCheck::TooShort;
    header->signature = ReadLe32(bytes);
    header->drawAspect = ReadLe32(bytes + 4);
    header->dataSize = ReadLe32(bytes + 8);
    if (header->signature != kBlockSignature) return BlockCheck::ForeignSignature;
    // The length check above keeps this subtraction from wrapping. With 10 bytes after the header,
    // a dataSize of 10 passes and 11 is refused.
    if (header->dataSize > available - kBlockHeaderSize) return BlockCheck::SizeBeyondData;
    return BlockCheck::Loadable;
}

void WriteBlockHeader(const EmbeddedBlockHeader& header, std::uint8_t* out) {
    WriteLe32(out, header.signature);
    WriteLe32(out + 4, header.drawAspect);
    WriteLe32(out + 8, header.dataSize);
}

}  // namespace rv
