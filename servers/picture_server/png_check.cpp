/*
 * Checks that a buffer holds a PNG with intact chunks, without decoding its pixels.
 * PngChunksAreSound tests the signature, then steps from chunk to chunk by the stated lengths and
 * compares checksums until it meets IEND.
 */
#include "png_check.h"

#include <array>
#include <cstring>

namespace picture_server {

namespace {

constexpr BYTE kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr BYTE kEndType[] = {'I', 'E', 'N', 'D'};
// A chunk: its data's length, its type, the data, the checksum.
constexpr size_t kLengthBytes = 4, kTypeBytes = 4, kChecksumBytes = 4;
// The most data a chunk may have.
constexpr DWORD kMaxChunkData = 0x7FFFFFFF;

// The table of the CRC-32 (polynomial 0xEDB88320, reflected) that PNG uses.
constexpr std::array<DWORD, 256> MakeCrcTable() {
    std::array<DWORD, 256> table{};
    for (DWORD n = 0; n < 256; ++n) {
        DWORD c = n;
        // Entry 128 shifts seven times down to 1, and the eighth step turns it into 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<DWORD, 256> kCrcTable = MakeCrcTable();

DWORD Crc32(const BYTE* data, size_t size) {
    DWORD crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

DWORD BigEndian(const BYTE* at) {
    // The bytes 00 00 00 0D give 13.
    return DWORD(at[0]) << 24 | DWORD(at[1]) << 16 | DWORD(at[2]) << 8 | DWORD(at[3]);
}

}  // namespace

bool LooksLikePng(const std::vector<BYTE>& bytes) {
    return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

bool PngChunksAreSound(const std::vector<BYTE>& bytes) {
    if (!LooksLikePng(bytes)) return false;
    size_t at = sizeof kSignature;
    while (bytes.size() - at >= kLengthBytes + kTypeBytes + kChecksumBytes) {
        const DWORD length = BigEndian(bytes.data() + at);
        // The loop condition guarantees 12 bytes, so the subtraction cannot wrap: with 20 left, a
        // length up to 8 fits.
        if (length > kMaxChunkData || length > bytes.size() - at - kLengthBytes - kTypeBytes - kChecksumBytes)
            return false;
        const BYTE* type = bytes.data() + at + kLengthBytes;
        // The checksum covers type and data, not the length.
        if (Crc32(type, kTypeBytes + length) != BigEndian(type + kTypeBytes + length)) return false;
        // Bytes after IEND are not examined.
        if (std::memcmp(type, kEndType, sizeof kEndType) == 0) return true;
        at += kLengthBytes + kTypeBytes + length + kChecksumBytes;
    }
    // The data ended before an IEND chunk.
    return false;
}

}  // namespace picture_server
