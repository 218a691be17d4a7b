#include "picture_server/picture.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "picture_server/picture_server_ids.h"
#include "picture_server/png_check.h"
#include "picture_server/resampler.h"

namespace picture_server {

using Microsoft::WRL::ComPtr;

namespace {

constexpr double kHimetricPerInch = 2540.0;
constexpr double kMetresPerInch = 0.0254;
// Resolution of a picture file that states none.
constexpr double kDefaultDpi = 96.0;
// About how many bytes of pixels are decoded, or drawn, at a time.
constexpr size_t kBandBytes = 4u << 20;
// How many bytes of a file are read at a time.
constexpr size_t kReadPieceBytes = 256u << 10;

// Zero, negative, infinite and NaN values all fall back to the default, because the result is used
// as a divisor when the extent is computed.
double UsableDpi(double dpi) { return std::isfinite(dpi) && dpi > 0.0 ? dpi : kDefaultDpi; }

LONG Round(double value) { return static_cast<LONG>(std::lround(value)); }

// Bytes of one row of a 24-bit DIB.
size_t DibStride(UINT width) { return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3); }

// At least one row is returned, so loops that step by this value advance even when a single row
// exceeds the band size. A 4000-pixel BGRA row takes 16000 bytes, which gives 4194304 / 16000 =
// 262 rows.
int BandRows(size_t stride) { return static_cast<int>(std::max<size_t>(1, kBandBytes / std::max<size_t>(1, stride))); }

// Map a decoder's refusal to one answer; keep running out of memory apart.
HRESULT DecodeFailure(HRESULT hr) { return hr == E_OUTOFMEMORY ? hr : kNotAPicture; }

BITMAPINFOHEADER DibHeader(LONG width, LONG height, double dpiX, double dpiY) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(DibStride(static_cast<UINT>(width)) * std::abs(height));
    header.biXPelsPerMeter = Round(dpiX / kMetresPerInch);
    header.biYPelsPerMeter = Round(dpiY / kMetresPerInch);
    return header;
}

// The snapshot's pixel size: the picture's own up to kMaxSnapshotPixels,
// else the picture's shape reduced to at most that many pixels.
SIZE SnapshotSize(LONG width, LONG height) {
    const unsigned long long pixels = static_cast<unsigned long long>(width) * height;
    if (pixels <= kMaxSnapshotPixels) return {width, height};
    // Both sides shrink by the same factor, so the pixel count falls by its square: a picture with
    // four times the permitted pixels gets a factor of 0.5. Truncation keeps the product within
    // the limit unless a side is clamped up to 1, and then the longer side is cut to fit.
    const double factor = std::sqrt(static_cast<double>(kMaxSnapshotPixels) / static_cast<double>(pixels));
    LONG w = std::clamp<LONG>(static_cast<LONG>(width * factor), 1, width);
    LONG h = std::clamp<LONG>(static_cast<LONG>(height * factor), 1, height);
    // A very thin picture: its short side cannot shrink below one pixel.
    if (static_cast<unsigned long long>(w) * h > kMaxSnapshotPixels) {
        if (w > h) w = static_cast<LONG>(kMaxSnapshotPixels / h);
        else h = static_cast<LONG>(kMaxSnapshotPixels / w);
    }
    return {w, h};
}

// The key under which a picture is shared: a 64-bit FNV-1a over the size and
// the first and last kFingerprintSampleBytes of the bytes, eight bytes at a
// time. Pictures of equal keys are compared byte for byte before one is
// shared, so the key need not cover every byte: a picture file is not read
// whole once more for each object made of it (ole32 makes an embedded object
// twice), and the whole comparison runs only where one may be shared.
constexpr size_t kFingerprintSampleBytes = 64u << 10;

unsigned long long FingerprintOf(unsigned long long hash, const BYTE* bytes, size_t size) {
    size_t at = 0;
    for (; size - at >= sizeof(unsigned long long); at += sizeof(unsigned long long)) {
        unsigned long long word = 0;
        std::memcpy(&word, bytes + at, sizeof word);
        hash = (hash ^ word) * 0x100000001B3ull;
    }
    for (; at < size; ++at) hash = (hash ^ bytes[at]) * 0x100000001B3ull;
    return hash;
}

unsigned long long Fingerprint(const std::vector<BYTE>& bytes) {
    const unsigned long long hash = 0xCBF29CE484222325ull ^ bytes.size();
    if (bytes.size() <= 2 * kFingerprintSampleBytes) return FingerprintOf(hash, bytes.data(), bytes.size());
    const unsigned long long head = FingerprintOf(hash, bytes.data(), kFingerprintSampleBytes);
    return FingerprintOf(head, bytes.data() + bytes.size() - kFingerprintSampleBytes, kFingerprintSampleBytes);
}

// The pictures alive, by the fingerprint of their file bytes.
class SharedPictures {
public:
    static SharedPictures& Instance() {
        static SharedPictures pictures;
        return pictures;
    }
    std::shared_ptr<const Picture> Find(unsigned long long fingerprint, const std::vector<BYTE>& bytes) {
        std::lock_guard lock(m_lock);
        for (const Entry& entry : m_entries) {
            if (entry.fingerprint != fingerprint) continue;
            // The list holds weak references and so keeps no picture alive; lock() gives null for
            // one that is already gone. The full byte comparison is needed because different files
            // can share a fingerprint.
            auto picture = entry.picture.lock();
            if (picture && picture->FileBytes() == bytes) return picture;
        }
        return nullptr;
    }
    void Add(unsigned long long fingerprint, const std::shared_ptr<const Picture>& picture) {
        std::lock_guard lock(m_lock);
        // Dropping dead entries on each addition keeps the list from growing with every picture
        // ever opened.
        std::erase_if(m_entries, [](const Entry& entry) { return entry.picture.expired(); });
        m_entries.push_back({fingerprint, picture});
    }

private:
    struct Entry {
        unsigned long long fingerprint;
        std::weak_ptr<const Picture> picture;
    };
    std::mutex m_lock;
    std::vector<Entry> m_entries;
};

}  // namespace

HRESULT Picture::FromFileBytes(std::vector<BYTE> fileBytes, std::shared_ptr<const Picture>& out,
                               bool chunksChecked) {
    const unsigned long long fingerprint = Fingerprint(fileBytes);
    if (auto shared = SharedPictures::Instance().Find(fingerprint, fileBytes)) {
        out = std::move(shared);
        return S_OK;
    }
    auto picture = std::make_shared<Picture>();
    HRESULT hr = picture->Decode(std::move(fileBytes), chunksChecked);
    if (FAILED(hr)) return hr;
    SharedPictures::Instance().Add(fingerprint, picture);
    out = std::move(picture);
    return S_OK;
}

HRESULT Picture::Decode(std::vector<BYTE> fileBytes, bool chunksChecked) {
    if (fileBytes.empty() || fileBytes.size() > std::numeric_limits<DWORD>::max()) return kNotAPicture;
    // The PNG decoder draws a PNG whose chunks are damaged as if it were sound.
    if (!chunksChecked && LooksLikePng(fileBytes) && !PngChunksAreSound(fileBytes)) return kNotAPicture;

    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&factory));
    if (FAILED(hr)) return hr;
    ComPtr<IWICStream> stream;
    hr = factory->CreateStream(&stream);
    if (FAILED(hr)) return hr;
    hr = stream->InitializeFromMemory(fileBytes.data(), static_cast<DWORD>(fileBytes.size()));
    if (FAILED(hr)) return hr;

    ComPtr<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad, &decoder);
    if (FAILED(hr)) return DecodeFailure(hr);
    ComPtr<IWICBitmapFrameDecode> frame;
    hr = decoder->GetFrame(0, &frame);
    if (FAILED(hr)) return DecodeFailure(hr);

    UINT width = 0, height = 0;
    hr = frame->GetSize(&width, &height);
    if (FAILED(hr) || width == 0 || height == 0) return DecodeFailure(hr);
    if (static_cast<unsigned long long>(width) * height > kMaxPicturePixels) return kPictureTooLarge;
    double dpiX = 0.0, dpiY = 0.0;
    if (FAILED(frame->GetResolution(&dpiX, &dpiY))) dpiX = dpiY = 0.0;

    WICPixelFormatGUID format{};
    if (SUCCEEDED(frame->GetPixelFormat(&format)) && IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
        // Opaque pixels in the DIB's own order (a colour JPEG or PNG): straight
        // into the rows, the bytes that pad them cleared.
        const size_t stride = DibStride(width);
        m_bits.resize(stride * height);
        hr = frame->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(m_bits.size()), m_bits.data());
        if (FAILED(hr)) return DecodeFailure(hr);
        const size_t used = static_cast<size_t>(width) * 3;
        if (stride > used)
            for (UINT y = 0; y < height; ++y) std::memset(m_bits.data() + stride * y + used, 0, stride - used);
    } else {
        hr = CopyOverWhite(factory.Get(), frame.Get(), width, height);
        if (FAILED(hr)) return hr;
    }
    m_width = static_cast<LONG>(width);
    m_height = static_cast<LONG>(height);
    m_dpiX = UsableDpi(dpiX);
    m_dpiY = UsableDpi(dpiY);
    m_extent = {Round(width * kHimetricPerInch / m_dpiX), Round(height * kHimetricPerInch / m_dpiY)};
    m_fileBytes = std::move(fileBytes);
    return S_OK;
}

HRESULT Picture::CopyOverWhite(IWICImagingFactory* factory, IWICBitmapSource* frame, UINT width, UINT height) {
    // Premultiplied BGRA, so that transparent parts come out over white paper.
    ComPtr<IWICFormatConverter> converter;
    HRESULT hr = factory->CreateFormatConverter(&converter);
    if (FAILED(hr)) return hr;
    hr = converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                               WICBitmapPaletteTypeCustom);
    if (FAILED(hr)) return DecodeFailure(hr);

    const size_t stride = DibStride(width);
    m_bits.resize(stride * height);
    // A band of rows at a time, so that the picture is never held twice over.
    const UINT sourceStride = width * 4;
    const int bandRows = BandRows(sourceStride);
    std::vector<BYTE> band(static_cast<size_t>(sourceStride) * std::min<UINT>(height, bandRows));
    for (UINT top = 0; top < height; top += bandRows) {
        const UINT rows = std::min<UINT>(bandRows, height - top);
        const WICRect part{0, static_cast<INT>(top), static_cast<INT>(width), static_cast<INT>(rows)};
        hr = converter->CopyPixels(&part, sourceStride, sourceStride * rows, band.data());
        if (FAILED(hr)) return DecodeFailure(hr);
        for (UINT y = 0; y < rows; ++y) {
            const BYTE* from = band.data() + static_cast<size_t>(sourceStride) * y;
            BYTE* to = m_bits.data() + stride * (top + y);
            for (UINT x = 0; x < width; ++x, from += 4, to += 3) {
                const BYTE uncovered = static_cast<BYTE>(255 - from[3]);
                to[0] = static_cast<BYTE>(from[0] + uncovered);
                to[1] = static_cast<BYTE>(from[1] + uncovered);
                to[2] = static_cast<BYTE>(from[2] + uncovered);
            }
            std::memset(to, 0, stride - static_cast<size_t>(width) * 3);
        }
    }
    return S_OK;
}

HRESULT Picture::Draw(HDC dc, const RECTL& bounds) const {
    const DWORD type = GetObjectType(dc);
    if (type != OBJ_METADC && type != OBJ_ENHMETADC) return DrawOnDevice(dc, bounds);
    // A metafile has no pixels of its own: it records the snapshot, stretched.
    HRESULT hr = MakeSnapshot();
    if (FAILED(hr)) return hr;
    // The snapshot can be read here without its lock, because once MakeSnapshot has succeeded
    // nothing changes it again.
    const auto* info = reinterpret_cast<const BITMAPINFO*>(m_snapshotDib.data());
    const rv::SavedDC saved(dc);
    SetStretchBltMode(dc, HALFTONE);
    const int lines = StretchDIBits(dc, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                                    0, 0, info->bmiHeader.biWidth, info->bmiHeader.biHeight,
                                    m_snapshotDib.data() + sizeof(BITMAPINFOHEADER), info, DIB_RGB_COLORS, SRCCOPY);
    return lines == static_cast<int>(GDI_ERROR) ? E_FAIL : S_OK;
}

HRESULT Picture::DrawOnDevice(HDC dc, const RECTL& bounds) const {
    // The frame and the part of it the device shows, in device pixels.
    POINT corners[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
    if (!LPtoDP(dc, corners, 2)) return E_FAIL;
    const bool mirroredX = corners[1].x < corners[0].x, mirroredY = corners[1].y < corners[0].y;
    const RECT frame{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                     std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    RECT clip{};
    const int clipKind = GetClipBox(dc, &clip);
    if (clipKind == ERROR) return E_FAIL;
    POINT clipCorners[2] = {{clip.left, clip.top}, {clip.right, clip.bottom}};
    LPtoDP(dc, clipCorners, 2);
    const RECT clipped{std::min(clipCorners[0].x, clipCorners[1].x), std::min(clipCorners[0].y, clipCorners[1].y),
                       std::max(clipCorners[0].x, clipCorners[1].x), std::max(clipCorners[0].y, clipCorners[1].y)};
    RECT shown{};
    if (clipKind == NULLREGION || !IntersectRect(&shown, &frame, &clipped)) return S_OK;

    const int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;

    // In device pixels, whatever the mapping.
    const rv::SavedDC saved(dc);
    if (GetGraphicsMode(dc) == GM_ADVANCED) ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetStretchBltMode(dc, COLORONCOLOR);

    // A printer that has at least the picture's pixels each way gets the
    // picture's own pixels and scales them itself: what it is sent stays the
    // size of the picture, not of the frame at the printer's resolution.
    if (GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER && !mirroredX && !mirroredY && frameWidth >= m_width &&
        frameHeight >= m_height)
        return DrawScaledByDevice(dc, frame);

    // Else scaled here to the device pixels it covers and drawn one to one,
    // a band of rows at a time.
    const AxisTaps columns(m_width, frameWidth, shown.left - frame.left, shown.right - frame.left, mirroredX);
    const int shownWidth = shown.right - shown.left;
    const size_t stride = DibStride(static_cast<UINT>(shownWidth));
    const int bandRows = BandRows(stride);
    const PixelRows source{m_bits.data(), DibStride(static_cast<UINT>(m_width)), m_width, m_height};
    std::vector<BYTE> band(stride * std::min<LONG>(bandRows, shown.bottom - shown.top));
    for (int top = shown.top; top < shown.bottom; top += bandRows) {
        const int rows = std::min(bandRows, static_cast<int>(shown.bottom - top));
        const AxisTaps bandTaps(m_height, frameHeight, top - frame.top, top - frame.top + rows, mirroredY);
        Resample(source, columns, bandTaps, band.data(), static_cast<ptrdiff_t>(stride));
        BITMAPINFO info{};
        info.bmiHeader = DibHeader(shownWidth, -rows, m_dpiX, m_dpiY);
        const int lines = StretchDIBits(dc, shown.left, top, shownWidth, rows, 0, 0, shownWidth, rows, band.data(),
                                        &info, DIB_RGB_COLORS, SRCCOPY);
        if (lines == 0 || lines == static_cast<int>(GDI_ERROR)) return E_FAIL;
    }
    return S_OK;
}

HRESULT Picture::DrawScaledByDevice(HDC dc, const RECT& frame) const {
    // The pixels are kept as a top-down DIB: they go as they are, in one call,
    // and the device's clipping keeps what lies outside the part shown.
    BITMAPINFO info{};
    info.bmiHeader = DibHeader(m_width, -m_height, m_dpiX, m_dpiY);
    const int lines = StretchDIBits(dc, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, 0, 0,
                                    m_width, m_height, m_bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    return lines == 0 || lines == static_cast<int>(GDI_ERROR) ? E_FAIL : S_OK;
}

HRESULT Picture::MakeSnapshot() const {
    std::lock_guard lock(m_snapshotLock);
    if (!m_snapshotDib.empty()) return S_OK;
    const SIZE size = SnapshotSize(m_width, m_height);
    const size_t stride = DibStride(static_cast<UINT>(size.cx));
    std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + stride * size.cy);
    // The same extent as the picture's, at the resolution its pixels give.
    const BITMAPINFOHEADER header = DibHeader(size.cx, size.cy, m_dpiX * size.cx / m_width, m_dpiY * size.cy / m_height);
    std::memcpy(dib.data(), &header, sizeof header);
    // Bottom-up rows: the first row made is the DIB's last.
    BYTE* lastRow = dib.data() + sizeof header + stride * (size.cy - 1);
    if (size.cx == m_width && size.cy == m_height) {
        // The picture itself, as resampling it to its own size would give it.
        for (LONG y = 0; y < size.cy; ++y) std::memcpy(lastRow - stride * y, m_bits.data() + stride * y, stride);
    } else {
        const PixelRows source{m_bits.data(), DibStride(static_cast<UINT>(m_width)), m_width, m_height};
        Resample(source, AxisTaps(m_width, size.cx, 0, size.cx, false), AxisTaps(m_height, size.cy, 0, size.cy, false),
                 lastRow, -static_cast<ptrdiff_t>(stride));
    }

    HDC recorder = CreateMetaFileW(nullptr);
    if (!recorder) return E_OUTOFMEMORY;
    SetWindowOrgEx(recorder, 0, 0, nullptr);
    SetWindowExtEx(recorder, size.cx, size.cy, nullptr);
    // Played back at another size (a printer's, for one), the snapshot is
    // averaged rather than sampled where the device can.
    SetStretchBltMode(recorder, HALFTONE);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    const int lines = StretchDIBits(recorder, 0, 0, size.cx, size.cy, 0, 0, size.cx, size.cy,
                                    dib.data() + sizeof header, info, DIB_RGB_COLORS, SRCCOPY);
    rv::UniqueMetafile metafile(CloseMetaFile(recorder));
    if (!metafile || lines == 0 || lines == static_cast<int>(GDI_ERROR)) return E_OUTOFMEMORY;
    m_snapshotMetafile = std::move(metafile);
    m_snapshotDib = std::move(dib);
    return S_OK;
}

HRESULT Picture::MakeDib(HGLOBAL* out) const {
    HRESULT hr = MakeSnapshot();
    if (FAILED(hr)) return hr;
    // Each call hands out a fresh copy that the caller must free, because the snapshot itself
    // stays with the shared picture. The inner block ends the lock before the handle is passed on.
    rv::UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, m_snapshotDib.size()));
    if (!memory) return E_OUTOFMEMORY;
    {
        rv::LockedGlobal lock(memory.Get());
        if (!lock.Data()) return E_OUTOFMEMORY;
        std::memcpy(lock.Data(), m_snapshotDib.data(), m_snapshotDib.size());
    }
    *out = memory.Release();
    return S_OK;
}

HRESULT Picture::MakeMetafilePicture(HGLOBAL* out) const {
    HRESULT hr = MakeSnapshot();
    if (FAILED(hr)) return hr;
    // The receiver of a METAFILEPICT deletes its metafile as well as the memory block, so it gets
    // a copy and not the cached one.
    rv::UniqueMetafile metafile(CopyMetaFileW(m_snapshotMetafile.Get(), nullptr));
    if (!metafile) return E_OUTOFMEMORY;
    rv::UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT)));
    if (!memory) return E_OUTOFMEMORY;
    {
        rv::LockedGlobal lock(memory.Get());
        auto* picture = static_cast<METAFILEPICT*>(lock.Data());
        if (!picture) return E_OUTOFMEMORY;
        picture->mm = MM_ANISOTROPIC;
        // Under MM_ANISOTROPIC these fields give the suggested size in HIMETRIC, so the receiver
        // sees the picture's true extent even when the snapshot has fewer pixels.
        picture->xExt = m_extent.cx;
        picture->yExt = m_extent.cy;
        // Ownership moves into the block only now, when no later step can fail. Until then the two
        // holders free the metafile and the memory on an early return.
        picture->hMF = metafile.Release();
    }
    *out = memory.Release();
    return S_OK;
}

HRESULT ReadPictureFile(const wchar_t* path, std::vector<BYTE>& out) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    rv::UniqueHandleObject holder(file);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return HRESULT_FROM_WIN32(GetLastError());
    if (size.QuadPart > std::numeric_limits<DWORD>::max() / 2) return E_OUTOFMEMORY;
    std::vector<BYTE> bytes(static_cast<size_t>(size.QuadPart));
    // A piece at a time, each checked while it is still in the processor's cache.
    PngChunkCheck check(bytes.size());
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD piece = static_cast<DWORD>(std::min(bytes.size() - done, kReadPieceBytes));
        DWORD read = 0;
        if (!ReadFile(file, bytes.data() + done, piece, &read, nullptr)) return HRESULT_FROM_WIN32(GetLastError());
        if (read == 0) break;
        done += read;
        check.Advance(bytes.data(), done);
    }
    if (done < bytes.size()) {
        // The file ended early (it was cut while being read): what it held is checked.
        bytes.resize(done);
        check = PngChunkCheck(done);
        check.Advance(bytes.data(), done);
    }
    if (check.IsPng() && !check.Sound()) return kNotAPicture;
    out = std::move(bytes);
    return S_OK;
}

}  // namespace picture_server
