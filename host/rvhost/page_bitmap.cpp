/*
 * A page is kept as pixels that GDI draws on through the device context and this code reads
 * straight from memory, so each reader calls GdiFlush first. The constructor reports failure by
 * leaving the page invalid, which WritePage checks before anything else. WritePage encodes the
 * whole picture in memory and hands the bytes to WriteFileReplacing last, so a failed encoding
 * never touches the target. It needs COM initialized on the calling thread.
 */
#include "rvhost/page_bitmap.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <vector>

#include "rvhost/error_texts.h"
#include "rvhost/output_files.h"

namespace rvhost {

using Microsoft::WRL::ComPtr;

PageBitmap::PageBitmap(int width, int height) : m_width(width), m_height(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel rows need no padding, so pixel (x, y) is at y * width + x.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_dc.Reset(CreateCompatibleDC(nullptr));
    m_bitmap.Reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // On failure m_pixels stays null, and Pixel then answers 0.
    if (!m_dc || !m_bitmap) return;
    m_pixels = static_cast<std::uint32_t*>(bits);
    m_oldBitmap = SelectObject(m_dc.Get(), m_bitmap.Get());
    for (std::size_t i = 0, n = std::size_t(width) * std::size_t(height); i < n; ++i) m_pixels[i] = 0x00FFFFFF;
}

// The body runs before the members are destroyed, while both handles still exist.
PageBitmap::~PageBitmap() {
    // A bitmap still selected into a DC cannot be deleted.
    if (m_dc && m_oldBitmap) SelectObject(m_dc.Get(), m_oldBitmap);
}

std::uint32_t PageBitmap::Pixel(int x, int y) const {
    if (!m_pixels || x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    // GDI may batch drawing calls; without the flush the memory could lack the latest ones.
    GdiFlush();
    return m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)] & 0x00FFFFFF;
}

namespace {

const GUID& ContainerFormatOf(PageFormat format) {
    switch (format) {
        case PageFormat::Bmp: return GUID_ContainerFormatBmp;
        case PageFormat::Jpeg: return GUID_ContainerFormatJpeg;
        case PageFormat::Tiff: return GUID_ContainerFormatTiff;
        case PageFormat::Png: break;
    }
    return GUID_ContainerFormatPng;
}

}  // namespace

bool PageBitmap::WritePage(const std::wstring& path, std::wstring* error) const {
    if (!Valid()) {
        *error = L"no page to write";
        return false;
    }
    const std::optional<PageFormat> pageFormat = PageFormatOf(path);
    if (!pageFormat) {
        *error = L"cannot write the page " + path + L": its name ends in none of " + kPageExtensions;
        return false;
    }
    GdiFlush();
    // Returns false, so a failing step can report and leave in one statement.
    const auto fail = [&](const wchar_t* step, HRESULT hr) {
        *error = std::wstring(L"cannot encode the page as ") + PageFormatName(*pageFormat) + L" (" + step +
                 L"): " + SystemMessage(DWORD(hr));
        return false;
    };
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    if (FAILED(hr)) return fail(L"imaging factory", hr);

    // The picture is made in memory, then written through a temporary file.
    ComPtr<IStream> memory;
    hr = CreateStreamOnHGlobal(nullptr, TRUE, &memory);
    if (FAILED(hr)) return fail(L"memory stream", hr);
    ComPtr<IWICBitmapEncoder> encoder;
    hr = factory->CreateEncoder(ContainerFormatOf(*pageFormat), nullptr, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(memory.Get(), WICBitmapEncoderNoCache);
    if (FAILED(hr)) return fail(L"encoder", hr);
    ComPtr<IWICBitmapFrameEncode> frame;
    hr = encoder->CreateNewFrame(&frame, nullptr);
    if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
    if (SUCCEEDED(hr)) hr = frame->SetSize(UINT(m_width), UINT(m_height));
    // SetPixelFormat may overwrite this with the nearest format the encoder supports, hence the
    // comparison before the pixels are written.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    if (FAILED(hr)) return fail(L"frame", hr);

    // Rows of 24-bit BGR, as the encoder was told.
    const UINT stride = (UINT(m_width) * 3 + 3) & ~3u;
    std::vector<BYTE> rows(std::size_t(stride) * std::size_t(m_height));
    for (int y = 0; y < m_height; ++y) {
        BYTE* row = rows.data() + std::size_t(y) * stride;
        const std::uint32_t* source = m_pixels + std::size_t(y) * std::size_t(m_width);
        for (int x = 0; x < m_width; ++x) {
            // Lowest byte first: 0x00112233 becomes 33, 22, 11, which is blue, green, red. The top
            // byte is dropped.
            row[3 * x] = BYTE(source[x]);
            row[3 * x + 1] = BYTE(source[x] >> 8);
            row[3 * x + 2] = BYTE(source[x] >> 16);
        }
    }
    if (!IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) return fail(L"pixel format", E_FAIL);
    hr = frame->WritePixels(UINT(m_height), stride, UINT(rows.size()), rows.data());
    // The frame must be committed before its encoder; only then is the picture in the stream
    // complete.
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    if (FAILED(hr)) return fail(L"pixels", hr);

    STATSTG stat{};
    hr = memory->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return fail(L"size", hr);
    std::string bytes(std::size_t(stat.cbSize.QuadPart), '\0');
    // Encoding moved the stream's position, so reading starts again from the beginning.
    memory->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    hr = memory->Read(bytes.data(), ULONG(bytes.size()), &read);
    if (FAILED(hr) || read != bytes.size()) return fail(L"read back", FAILED(hr) ? hr : E_FAIL);
    return WriteFileReplacing(path, bytes, error);
}

}  // namespace rvhost
