// The block header check over any bytes and any size a stream claims.
//
// Input: one byte that says where `available` comes from (even: the bytes
// that follow it; odd: the 8 bytes after it, little-endian, as a stream may
// claim more than it holds), then the bytes. The check is handed exactly the
// bytes a reader holds: 12, or all there are when `available` is below that.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "object/block_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool claimed = data[0] & 1;
    ++data, --size;
    std::uint64_t available = size;
    if (claimed) {
        if (size < 8) return 0;
        available = 0;
        for (int i = 7; i >= 0; --i) available = available << 8 | data[i];
        data += 8, size -= 8;
    }
    std::size_t held = size < rv::kBlockHeaderSize ? size : rv::kBlockHeaderSize;
    if (held < rv::kBlockHeaderSize && available > held) available = held;
    if (available < held) held = std::size_t(available);
    const std::vector<std::uint8_t> bytes(data, data + held);

    rv::EmbeddedBlockHeader header;
    const rv::BlockCheck check = rv::CheckBlockHeader(bytes.data(), available, &header);
    RV_FUZZ_CHECK(rv::BlockCheckName(check) != nullptr);
    RV_FUZZ_CHECK((check == rv::BlockCheck::TooShort) == (available < rv::kBlockHeaderSize));
    if (check == rv::BlockCheck::TooShort) return 0;

    // The fields are the bytes: written back, they are the same 12.
    std::uint8_t written[rv::kBlockHeaderSize];
    rv::WriteBlockHeader(header, written);
    RV_FUZZ_CHECK(std::memcmp(written, bytes.data(), sizeof written) == 0);
    RV_FUZZ_CHECK((check == rv::BlockCheck::ForeignSignature) == (header.signature != rv::kBlockSignature));
    if (check == rv::BlockCheck::Loadable)
        RV_FUZZ_CHECK(rv::kBlockHeaderSize + std::uint64_t(header.dataSize) <= available);
    if (check == rv::BlockCheck::SizeBeyondData)
        RV_FUZZ_CHECK(rv::kBlockHeaderSize + std::uint64_t(header.dataSize) > available);
    return 0;
}
