#include "picture_server/png_check.h"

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

// The tables of the CRC-32 (polynomial 0xEDB88320, reflected) that PNG uses,
// eight bytes at a time: table[0] is the classic one byte's, table[k] that of
// a byte followed by k zero bytes, so eight bytes take eight lookups and no
// dependency from byte to byte (the whole file of a big picture is checked).
constexpr std::array<std::array<DWORD, 256>, 8> MakeCrcTables() {
    std::array<std::array<DWORD, 256>, 8> tables{};
    for (DWORD n = 0; n < 256; ++n) {
        DWORD c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (DWORD n = 0; n < 256; ++n)
        for (size_t k = 1; k < 8; ++k) tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
    return tables;
}
constexpr std::array<std::array<DWORD, 256>, 8> kCrcTables = MakeCrcTables();

DWORD Crc32(const BYTE* data, size_t size) {
    const auto& t = kCrcTables;
    DWORD crc = 0xFFFFFFFFu;
    for (; size >= 8; data += 8, size -= 8) {
        const DWORD low = crc ^ (DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    }
    for (; size > 0; ++data, --size) crc = t[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

DWORD BigEndian(const BYTE* at) {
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
        if (length > kMaxChunkData || length > bytes.size() - at - kLengthBytes - kTypeBytes - kChecksumBytes)
            return false;
        const BYTE* type = bytes.data() + at + kLengthBytes;
        if (Crc32(type, kTypeBytes + length) != BigEndian(type + kTypeBytes + length)) return false;
        if (std::memcmp(type, kEndType, sizeof kEndType) == 0) return true;
        at += kLengthBytes + kTypeBytes + length + kChecksumBytes;
    }
    return false;
}

}  // namespace picture_server
