// The 12-byte header of the embedded block that follows a stored record:
// signature, draw aspect and data size, each 32-bit little-endian. Plain
// bytes in, plain fields out: no platform type, so that it also builds and
// is fuzzed natively.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rv {

inline constexpr std::uint32_t kBlockSignature = 0x434F4442;  // bytes 42 44 4F 43
inline constexpr std::size_t kBlockHeaderSize = 12;

struct EmbeddedBlockHeader {
    std::uint32_t signature = 0;
    std::uint32_t drawAspect = 0;
    std::uint32_t dataSize = 0;
};

enum class BlockCheck {
    Loadable,          // the signature is right and the data is all there
    TooShort,          // fewer bytes than a header
    ForeignSignature,  // not a block this system writes
    SizeBeyondData,    // the header claims more data than there is
};

const char* BlockCheckName(BlockCheck check);

// Header fields of the first 12 of `available` bytes, and whether the block
// may go to OLE. Reads min(available, 12) bytes at `bytes`, no more; the
// fields are set only when there are 12. Sizes are compared without overflow.
BlockCheck CheckBlockHeader(const std::uint8_t* bytes, std::uint64_t available, EmbeddedBlockHeader* header);

// Writes the header's kBlockHeaderSize bytes to `out`.
void WriteBlockHeader(const EmbeddedBlockHeader& header, std::uint8_t* out);

}  // namespace rv
