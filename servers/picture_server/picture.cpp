#include "picture.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/holders.h"
#include "picture_server_ids.h"

namespace picture_server {

using Microsoft::WRL::ComPtr;

namespace {

constexpr double kHimetricPerInch = 2540.0;
constexpr double kMetresPerInch = 0.0254;
// Resolution of a picture file that states none.
constexpr double kDefaultDpi = 96.0;

double UsableDpi(double dpi) { return std::isfinite(dpi) && dpi > 0.0 ? dpi : kDefaultDpi; }

LONG Round(double value) { return static_cast<LONG>(std::lround(value)); }

// Bytes of one row of a 24-bit DIB.
size_t DibStride(UINT width) { return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3); }

// Map a decoder's refusal to one answer; keep running out of memory apart.
HRESULT DecodeFailure(HRESULT hr) { return hr == E_OUTOFMEMORY ? hr : kNotAPicture; }

}  // namespace

HRESULT Picture::Decode(std::vector<BYTE> fileBytes, Picture& out) {
    if (fileBytes.empty() || fileBytes.size() > std::numeric_limits<DWORD>::max()) return kNotAPicture;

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
    double dpiX = 0.0, dpiY = 0.0;
    if (FAILED(frame->GetResolution(&dpiX, &dpiY))) dpiX = dpiY = 0.0;
    dpiX = UsableDpi(dpiX);
    dpiY = UsableDpi(dpiY);

    // Premultiplied BGRA, so that transparent parts come out over white paper.
    const unsigned long long sourceStride = static_cast<unsigned long long>(width) * 4;
    const unsigned long long sourceSize = sourceStride * height;
    const unsigned long long dibSize = static_cast<unsigned long long>(DibStride(width)) * height;
    if (sourceSize > std::numeric_limits<UINT>::max() / 2 || dibSize > std::numeric_limits<UINT>::max() / 2 ||
        width > static_cast<UINT>(std::numeric_limits<LONG>::max()) ||
        height > static_cast<UINT>(std::numeric_limits<LONG>::max()))
        return E_OUTOFMEMORY;

    ComPtr<IWICFormatConverter> converter;
    hr = factory->CreateFormatConverter(&converter);
    if (FAILED(hr)) return hr;
    hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                               WICBitmapPaletteTypeCustom);
    if (FAILED(hr)) return DecodeFailure(hr);
    std::vector<BYTE> source(static_cast<size_t>(sourceSize));
    hr = converter->CopyPixels(nullptr, static_cast<UINT>(sourceStride), static_cast<UINT>(sourceSize),
                               source.data());
    if (FAILED(hr)) return DecodeFailure(hr);

    Picture picture;
    const size_t stride = DibStride(width);
    picture.m_bits.assign(static_cast<size_t>(dibSize), 0);
    for (UINT y = 0; y < height; ++y) {
        const BYTE* from = source.data() + static_cast<size_t>(sourceStride) * y;
        BYTE* to = picture.m_bits.data() + stride * (height - 1 - y);
        for (UINT x = 0; x < width; ++x, from += 4, to += 3) {
            const BYTE uncovered = static_cast<BYTE>(255 - from[3]);
            to[0] = static_cast<BYTE>(from[0] + uncovered);
            to[1] = static_cast<BYTE>(from[1] + uncovered);
            to[2] = static_cast<BYTE>(from[2] + uncovered);
        }
    }
    BITMAPINFOHEADER& header = picture.m_info.bmiHeader;
    header.biSize = sizeof header;
    header.biWidth = static_cast<LONG>(width);
    header.biHeight = static_cast<LONG>(height);
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(dibSize);
    header.biXPelsPerMeter = Round(dpiX / kMetresPerInch);
    header.biYPelsPerMeter = Round(dpiY / kMetresPerInch);
    picture.m_extent = {Round(width * kHimetricPerInch / dpiX), Round(height * kHimetricPerInch / dpiY)};
    picture.m_fileBytes = std::move(fileBytes);
    out = std::move(picture);
    return S_OK;
}

HRESULT Picture::Draw(HDC dc, const RECTL& bounds) const {
    const rv::SavedDC saved(dc);
    // Halftoning averages the pixels a reduction drops; where the device
    // cannot do it (a metafile, for one) the call changes nothing.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    const int lines = StretchDIBits(dc, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                                    0, 0, Width(), Height(), m_bits.data(), &m_info, DIB_RGB_COLORS, SRCCOPY);
    return lines == static_cast<int>(GDI_ERROR) ? E_FAIL : S_OK;
}

HRESULT Picture::MakeDib(HGLOBAL* out) const {
    const size_t size = sizeof(BITMAPINFOHEADER) + m_bits.size();
    rv::UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, size));
    if (!memory) return E_OUTOFMEMORY;
    {
        rv::LockedGlobal lock(memory.Get());
        if (!lock.Data()) return E_OUTOFMEMORY;
        std::memcpy(lock.Data(), &m_info.bmiHeader, sizeof(BITMAPINFOHEADER));
        std::memcpy(static_cast<BYTE*>(lock.Data()) + sizeof(BITMAPINFOHEADER), m_bits.data(), m_bits.size());
    }
    *out = memory.Release();
    return S_OK;
}

HRESULT Picture::MakeMetafilePicture(HGLOBAL* out) const {
    HDC recorder = CreateMetaFileW(nullptr);
    if (!recorder) return E_OUTOFMEMORY;
    SetWindowOrgEx(recorder, 0, 0, nullptr);
    SetWindowExtEx(recorder, Width(), Height(), nullptr);
    // Played back at another size (a printer's, for one), the picture is
    // averaged rather than sampled.
    SetStretchBltMode(recorder, HALFTONE);
    const int lines = StretchDIBits(recorder, 0, 0, Width(), Height(), 0, 0, Width(), Height(), m_bits.data(), &m_info,
                                    DIB_RGB_COLORS, SRCCOPY);
    rv::UniqueMetafile metafile(CloseMetaFile(recorder));
    if (!metafile || lines == 0 || lines == static_cast<int>(GDI_ERROR)) return E_OUTOFMEMORY;

    rv::UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT)));
    if (!memory) return E_OUTOFMEMORY;
    {
        rv::LockedGlobal lock(memory.Get());
        auto* picture = static_cast<METAFILEPICT*>(lock.Data());
        if (!picture) return E_OUTOFMEMORY;
        picture->mm = MM_ANISOTROPIC;
        picture->xExt = m_extent.cx;
        picture->yExt = m_extent.cy;
        picture->hMF = metafile.Release();
    }
    *out = memory.Release();
    return S_OK;
}

HRESULT ReadFileBytes(const wchar_t* path, std::vector<BYTE>& out) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    rv::UniqueHandleObject holder(file);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return HRESULT_FROM_WIN32(GetLastError());
    if (size.QuadPart > std::numeric_limits<DWORD>::max() / 2) return E_OUTOFMEMORY;
    std::vector<BYTE> bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() && !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return HRESULT_FROM_WIN32(GetLastError());
    bytes.resize(read);
    out = std::move(bytes);
    return S_OK;
}

}  // namespace picture_server
