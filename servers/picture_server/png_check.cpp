#include "picture_server/png_check.h"

#include <algorithm>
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

// The CRC-32 register after `size` more bytes (not yet inverted at the end).
DWORD Crc32Update(DWORD crc, const BYTE* data, size_t size) {
    const auto& t = kCrcTables;
    for (; size >= 8; data += 8, size -= 8) {
        const DWORD low = crc ^ (DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    }
    for (; size > 0; ++data, --size) crc = t[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
    return crc;
}

constexpr DWORD kCrcStart = 0xFFFFFFFFu;

DWORD BigEndian(const BYTE* at) {
    // The bytes 00 00 00 0D give 13.
    return DWORD(at[0]) << 24 | DWORD(at[1]) << 16 | DWORD(at[2]) << 8 | DWORD(at[3]);
}

}  // namespace

bool LooksLikePng(const BYTE* bytes, size_t size) {
    return size >= sizeof kSignature && std::memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

bool LooksLikePng(const std::vector<BYTE>& bytes) { return LooksLikePng(bytes.data(), bytes.size()); }

PngChunkCheck::PngChunkCheck(size_t fileSize) : m_fileSize(fileSize), m_crc(kCrcStart) {}

void PngChunkCheck::Advance(const BYTE* bytes, size_t available) {
    available = std::min(available, m_fileSize);
    if (m_state == State::Signature) {
        if (available < sizeof kSignature) return;
        if (!LooksLikePng(bytes, available)) {
            m_state = State::NotPng;
            return;
        }
        m_at = sizeof kSignature;
        m_state = State::Chunks;
    }
    while (m_state == State::Chunks) {
        if (available - m_at < kLengthBytes) return;
        const DWORD length = BigEndian(bytes + m_at);
        if (length > kMaxChunkData || m_fileSize - m_at < kLengthBytes + kTypeBytes + kChecksumBytes ||
            length > m_fileSize - m_at - kLengthBytes - kTypeBytes - kChecksumBytes) {
            m_state = State::Damaged;
            return;
        }
        // The checksum covers the type and the data; what of them has arrived is summed.
        const size_t summedFrom = m_at + kLengthBytes;
        const size_t checksumAt = summedFrom + kTypeBytes + length;
        const size_t summedTo = std::min(available, checksumAt);
        m_crc = Crc32Update(m_crc, bytes + summedFrom + m_summed, summedTo - summedFrom - m_summed);
        m_summed = summedTo - summedFrom;
        if (available < checksumAt + kChecksumBytes) return;
        if ((m_crc ^ kCrcStart) != BigEndian(bytes + checksumAt)) {
            m_state = State::Damaged;
            return;
        }
        if (std::memcmp(bytes + summedFrom, kEndType, sizeof kEndType) == 0) {
            m_state = State::Sound;
            return;
        }
        m_at = checksumAt + kChecksumBytes;
        m_summed = 0;
        m_crc = kCrcStart;
    }
}

bool PngChunksAreSound(const std::vector<BYTE>& bytes) {
    PngChunkCheck check(bytes.size());
    check.Advance(bytes.data(), bytes.size());
    return check.Sound();
}

}  // namespace picture_server
