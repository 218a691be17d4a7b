// A picture decoded from the bytes of a picture file, kept with those bytes so
// that it can be stored as it came and decoded again at full resolution.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace picture_server {

class Picture {
public:
    // Decodes `fileBytes` with the system's imaging codecs. Answers
    // kNotAPicture when no codec takes them, E_OUTOFMEMORY when the pixels
    // do not fit in memory.
    static HRESULT Decode(std::vector<BYTE> fileBytes, Picture& out);

    const std::vector<BYTE>& FileBytes() const { return m_fileBytes; }
    LONG Width() const { return m_info.bmiHeader.biWidth; }
    LONG Height() const { return m_info.bmiHeader.biHeight; }
    // Size in HIMETRIC from the pixel size and the picture's own resolution.
    SIZEL Extent() const { return m_extent; }

    // Stretches the whole picture into `bounds` (logical units of `dc`).
    HRESULT Draw(HDC dc, const RECTL& bounds) const;
    // The full-resolution picture as a packed DIB (CF_DIB).
    HRESULT MakeDib(HGLOBAL* out) const;
    // A metafile picture (CF_METAFILEPICT) that stretches the full-resolution
    // DIB into its extent.
    HRESULT MakeMetafilePicture(HGLOBAL* out) const;

private:
    std::vector<BYTE> m_fileBytes;
    // 24 bits per pixel, bottom-up rows padded to four bytes, no colour table;
    // the resolution of the picture in the pels-per-metre fields.
    BITMAPINFO m_info{};
    std::vector<BYTE> m_bits;
    SIZEL m_extent{};
};

// Reads a whole file.
HRESULT ReadFileBytes(const wchar_t* path, std::vector<BYTE>& out);

}  // namespace picture_server
