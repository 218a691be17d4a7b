// The PNG chunk check, given a file whole or piece by piece as a reader
// takes it: the same answer whatever the pieces, for sound and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "picture_server/png_check.h"

namespace {

using picture_server::PngChunkCheck;

// The CRC-32 of PNG, bit by bit.
DWORD ReferenceCrc(const BYTE* data, size_t size) {
    DWORD crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

void AppendBigEndian(std::vector<BYTE>& out, DWORD value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<BYTE>(value >> shift));
}

void AppendChunk(std::vector<BYTE>& out, const char* type, const std::vector<BYTE>& data) {
    AppendBigEndian(out, static_cast<DWORD>(data.size()));
    const size_t summed = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    AppendBigEndian(out, ReferenceCrc(out.data() + summed, 4 + data.size()));
}

// Where each chunk of the file below begins.
constexpr size_t kHeaderAt = 8, kDataAt = kHeaderAt + 12 + 13;
constexpr size_t kBigData = 100000;  // larger than any piece: its checksum spans many
constexpr size_t kEndAt = kDataAt + 12 + kBigData;

// A PNG of chunks whose contents the check does not read: a header, one big
// data chunk and the end.
std::vector<BYTE> SoundPng() {
    std::vector<BYTE> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    AppendChunk(png, "IHDR", std::vector<BYTE>(13, 1));
    std::vector<BYTE> data(kBigData);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 + (i >> 8));
    AppendChunk(png, "IDAT", data);
    AppendChunk(png, "IEND", {});
    return png;
}

struct Verdict {
    bool png;
    bool sound;
};

// The check fed the file `piece` bytes more at a time.
Verdict Check(const std::vector<BYTE>& bytes, size_t piece) {
    PngChunkCheck check(bytes.size());
    for (size_t available = 0; available < bytes.size();) {
        available = std::min(bytes.size(), available + piece);
        check.Advance(bytes.data(), available);
    }
    return {check.IsPng(), check.Sound()};
}

TEST(PngChunkCheck, GivesTheSameAnswerWholeAndPieceByPiece) {
    const std::vector<BYTE> sound = SoundPng();
    ASSERT_EQ(kEndAt + 12, sound.size());
    const auto changed = [&](size_t at, BYTE value) {
        std::vector<BYTE> bytes = sound;
        bytes[at] = value;
        return bytes;
    };
    const auto cut = [&](size_t size) { return std::vector<BYTE>(sound.begin(), sound.begin() + size); };
    std::vector<BYTE> trailing = sound;
    trailing.insert(trailing.end(), {'t', 'a', 'i', 'l'});
    const struct {
        const char* what;
        std::vector<BYTE> bytes;
        Verdict expected;
    } cases[] = {
        {"a sound file", sound, {true, true}},
        {"bytes after the end chunk", trailing, {true, true}},
        {"the header's checksum", changed(kHeaderAt + 8 + 13, sound[kHeaderAt + 8 + 13] ^ 1), {true, false}},
        {"a byte of the big chunk's data", changed(kDataAt + 8 + kBigData / 2, 0), {true, false}},
        {"the big chunk's last byte", changed(kDataAt + 8 + kBigData - 1, sound[kDataAt + 7 + kBigData] ^ 0x80),
         {true, false}},
        {"the big chunk's type", changed(kDataAt + 4, 'i'), {true, false}},
        {"the end's checksum", changed(kEndAt + 11, sound[kEndAt + 11] ^ 1), {true, false}},
        {"a length past the file's end", changed(kDataAt + 1, 0x7F), {true, false}},
        {"a length above the largest a chunk may have", changed(kDataAt, 0x80), {true, false}},
        {"cut inside the big chunk", cut(kDataAt + 5000), {true, false}},
        {"cut before the end chunk", cut(kEndAt), {true, false}},
        {"cut inside the end chunk's checksum", cut(sound.size() - 1), {true, false}},
        {"another signature", changed(1, 'p'), {false, false}},
        {"shorter than the signature", cut(5), {false, false}},
    };
    const size_t pieces[] = {1, 5, 4096, 65536, ~size_t(0)};
    for (const auto& c : cases) {
        for (size_t piece : pieces) {
            const Verdict verdict = Check(c.bytes, piece);
            EXPECT_EQ(c.expected.png, verdict.png) << c.what << ", pieces of " << piece;
            EXPECT_EQ(c.expected.sound, verdict.sound) << c.what << ", pieces of " << piece;
        }
        EXPECT_EQ(c.expected.sound, picture_server::PngChunksAreSound(c.bytes)) << c.what;
    }
}

}  // namespace
