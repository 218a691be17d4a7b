// A picture decoded from the bytes of a picture file, kept with those bytes so
// that it can be stored as it came and decoded again at full resolution.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/holders.h"
#include "picture_server/picture_server_ids.h"

struct IWICBitmapSource;
struct IWICImagingFactory;

namespace picture_server {

// An allocator whose elements are left as they are when a vector grows,
// for memory that is written whole before it is read.
template <class T>
struct Uncleared : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = Uncleared<U>;
    };
    Uncleared() = default;
    template <class U>
    Uncleared(const Uncleared<U>&) noexcept {}
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Arguments>
    void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }
};

// A picture never changes once decoded: objects of the same file bytes that
// are alive at once share one (ole32 makes an embedded object twice, from the
// file and then from its storage, and a container may hold both at a time).
class Picture {
public:
    // The picture of `fileBytes`: one alive already, else decoded with the
    // system's imaging codecs. Answers kNotAPicture when no codec takes them
    // or a PNG's chunks are damaged, kPictureTooLarge past kMaxPicturePixels,
    // E_OUTOFMEMORY when the pixels do not fit in memory. `chunksChecked`
    // says that the bytes were read by ReadPictureFile, which checked a PNG's
    // chunks as they came.
    static HRESULT FromFileBytes(std::vector<BYTE> fileBytes, std::shared_ptr<const Picture>& out,
                                 bool chunksChecked = false);

    const std::vector<BYTE>& FileBytes() const { return m_fileBytes; }
    LONG Width() const { return m_width; }
    LONG Height() const { return m_height; }
    // Size in HIMETRIC from the pixel size and the picture's own resolution.
    SIZEL Extent() const { return m_extent; }

    // Draws the whole picture into `bounds` (logical units of `dc`): on a
    // printer with at least the picture's pixels each way, the picture's own
    // pixels stretched by the printer's driver; on any other device, scaled
    // from every pixel to the device pixels it covers and drawn one to one;
    // into a metafile, as the snapshot.
    HRESULT Draw(HDC dc, const RECTL& bounds) const;
    // The snapshot as a packed DIB (CF_DIB), and as a metafile picture
    // (CF_METAFILEPICT) that stretches it into the picture's extent. The
    // snapshot is the picture itself up to kMaxSnapshotPixels, else the
    // picture reduced to that many; it is made once.
    HRESULT MakeDib(HGLOBAL* out) const;
    HRESULT MakeMetafilePicture(HGLOBAL* out) const;

private:
    HRESULT Decode(std::vector<BYTE> fileBytes, bool chunksChecked);
    // Pixels of any format, through premultiplied BGRA, laid over white.
    HRESULT CopyOverWhite(IWICImagingFactory* factory, IWICBitmapSource* frame, UINT width, UINT height);
    HRESULT MakeSnapshot() const;
    HRESULT DrawOnDevice(HDC dc, const RECTL& bounds) const;
    // The whole picture into `frame`, in device pixels, scaled by the device.
    HRESULT DrawScaledByDevice(HDC dc, const RECT& frame) const;

    std::vector<BYTE> m_fileBytes;
    LONG m_width = 0;
    LONG m_height = 0;
    double m_dpiX = 0.0;
    double m_dpiY = 0.0;
    // 24 bits per pixel, top row first, rows padded to four bytes; the
    // decoder writes each byte, so none is cleared before.
    std::vector<BYTE, Uncleared<BYTE>> m_bits;
    SIZEL m_extent{};
    // The snapshot: a packed bottom-up DIB, and the metafile that draws it;
    // made on first need, by one thread of those that share the picture.
    mutable std::mutex m_snapshotLock;
    mutable std::vector<BYTE> m_snapshotDib;
    mutable rv::UniqueMetafile m_snapshotMetafile;
};

// Reads a whole picture file, checking a PNG's chunks in the same pass:
// kNotAPicture for a PNG whose chunks are damaged.
HRESULT ReadPictureFile(const wchar_t* path, std::vector<BYTE>& out);

}  // namespace picture_server
