// The chunk structure of a PNG file, checked before the file is decoded:
// whole, or piece by piece as the file is read.
#pragma once

#include <windows.h>

#include <vector>

namespace picture_server {

// True when `bytes` start with the PNG signature.
bool LooksLikePng(const BYTE* bytes, size_t size);
bool LooksLikePng(const std::vector<BYTE>& bytes);

// Checks the chunks of a PNG file of `fileSize` bytes while its bytes
// arrive: each Advance is given the bytes that have arrived so far (the
// same buffer, more of it each time) and checks what it had not checked.
// Sound once every chunk, from the first through IEND, lies inside the file
// and carries the checksum of its type and data; what follows IEND is not
// looked at.
class PngChunkCheck {
public:
    explicit PngChunkCheck(size_t fileSize);
    void Advance(const BYTE* bytes, size_t available);
    // Whether the file begins with the PNG signature (known once 8 bytes arrived).
    bool IsPng() const { return m_state != State::Signature && m_state != State::NotPng; }
    bool Sound() const { return m_state == State::Sound; }

private:
    enum class State { Signature, Chunks, Sound, Damaged, NotPng };
    size_t m_fileSize;
    State m_state = State::Signature;
    size_t m_at = 0;      // where the chunk being checked begins
    size_t m_summed = 0;  // bytes of its type and data taken into m_crc so far
    DWORD m_crc;
};

// True when every chunk of the PNG in `bytes`, from the first through IEND,
// lies inside the bytes and carries the checksum of its type and data.
bool PngChunksAreSound(const std::vector<BYTE>& bytes);

}  // namespace picture_server
