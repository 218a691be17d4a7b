// The floor of `rvhost render`: the same page made with the platform alone.
// The picture is decoded with WIC into 32-bit pixels (the page's own format,
// which gdi32 stretches without converting them first), drawn with a halftone
// StretchDIBits into the frame rvhost gives its object (a white page, a
// 16-pixel margin, fitted and centred), and the page is written as PNG the
// way rvhost writes it.
//
//   render_floor.exe PICTURE PAGE.png WIDTH HEIGHT
//
// Exit code 0 when the page was written, 1 otherwise (with a message).
#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "object/rectangle_fitting.h"
#include "rvhost/page_bitmap.h"

namespace {

using Microsoft::WRL::ComPtr;

constexpr int kPageMargin = 16;

int Fail(const char* step, HRESULT hr) {
    std::fprintf(stderr, "render_floor: %s failed (0x%08lX)\n", step, static_cast<unsigned long>(hr));
    return 1;
}

int Render(const wchar_t* picture, const wchar_t* out, int width, int height) {
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    if (FAILED(hr)) return Fail("imaging factory", hr);
    ComPtr<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoderFromFilename(picture, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, &decoder);
    if (FAILED(hr)) return Fail("decoder", hr);
    ComPtr<IWICBitmapFrameDecode> frame;
    hr = decoder->GetFrame(0, &frame);
    if (FAILED(hr)) return Fail("frame", hr);
    ComPtr<IWICFormatConverter> converter;
    hr = factory->CreateFormatConverter(&converter);
    if (SUCCEEDED(hr))
        hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom);
    if (FAILED(hr)) return Fail("converter", hr);
    UINT pictureWidth = 0, pictureHeight = 0;
    hr = converter->GetSize(&pictureWidth, &pictureHeight);
    if (FAILED(hr)) return Fail("size", hr);
    const UINT stride = pictureWidth * 4;
    std::vector<BYTE> pixels(std::size_t(stride) * pictureHeight);
    hr = converter->CopyPixels(nullptr, stride, UINT(pixels.size()), pixels.data());
    if (FAILED(hr)) return Fail("pixels", hr);

    rvhost::PageBitmap page(width, height);
    if (!page.Valid()) return Fail("page", E_OUTOFMEMORY);
    const RECT frameRect{kPageMargin, kPageMargin, width - kPageMargin, height - kPageMargin};
    const RECT target = rv::FitContentInFrame(frameRect, SIZE{LONG(pictureWidth), LONG(pictureHeight)}, true);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, LONG(pictureWidth), -LONG(pictureHeight), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    SetStretchBltMode(page.DC(), HALFTONE);
    SetBrushOrgEx(page.DC(), 0, 0, nullptr);
    if (!StretchDIBits(page.DC(), target.left, target.top, target.right - target.left, target.bottom - target.top, 0,
                       0, int(pictureWidth), int(pictureHeight), pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY))
        return Fail("drawing", E_FAIL);
    std::wstring error;
    if (!page.WritePage(out, &error)) return Fail("writing the page", E_FAIL);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: render_floor PICTURE PAGE.png WIDTH HEIGHT\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail("COM", E_FAIL);
    const int result = Render(argv[1], argv[2], _wtoi(argv[3]), _wtoi(argv[4]));
    CoUninitialize();
    return result;
}
