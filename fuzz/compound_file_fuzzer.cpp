// The compound-file check over any bytes: it answers, reads none outside
// them, and tells the root's class only of a file it finds sound.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "object/compound_file_check.h"

namespace {

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint8_t kUntouched = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rv::ClassId root;
    std::memset(root.bytes, kUntouched, sizeof root.bytes);
    const bool sound = rv::CompoundFileIsSound(data, size, &root);
    RV_FUZZ_CHECK(sound == rv::CompoundFileIsSound(data, size));
    if (sound) {
        RV_FUZZ_CHECK(size >= 512 && std::memcmp(data, kSignature, sizeof kSignature) == 0);
    } else {
        for (std::uint8_t byte : root.bytes) RV_FUZZ_CHECK(byte == kUntouched);
    }
    return 0;
}
