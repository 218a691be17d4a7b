// The floor of `rvhost print`: the same document printed with the platform
// alone. The same printer, resolution and paper as rvhost opens (rvhost's own
// PrinterDevice), one picture a page in the band rvhost gives a page of one
// object, each picture decoded with WIC into its own pixels and drawn with
// one StretchDIBits, fitted and centred in the band.
//
//   print_floor.exe DPI OUT.ps PICTURE...
//
// Exit code 0 when the document was written, 1 otherwise (with a message).
#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "object/rectangle_fitting.h"
#include "rvhost/print_layout.h"
#include "rvhost/printer_device.h"

namespace {

using Microsoft::WRL::ComPtr;

// One object a page, as rvhost prints by default.
constexpr int kObjectsPerPage = 1;

int Fail(const char* step, HRESULT hr) {
    std::fprintf(stderr, "print_floor: %s failed (0x%08lX)\n", step, static_cast<unsigned long>(hr));
    return 1;
}

int Fail(const std::wstring& message) {
    std::fprintf(stderr, "print_floor: %ls\n", message.c_str());
    return 1;
}

// A picture's pixels as its decoder gives them, 24-bit rows from the top.
struct Pixels {
    UINT width = 0, height = 0, stride = 0;
    std::vector<BYTE> bytes;
};

HRESULT Decode(IWICImagingFactory* factory, const wchar_t* path, Pixels* out) {
    ComPtr<IWICBitmapDecoder> decoder;
    HRESULT hr =
        factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, &decoder);
    ComPtr<IWICBitmapFrameDecode> frame;
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
    ComPtr<IWICFormatConverter> converter;
    if (SUCCEEDED(hr)) hr = factory->CreateFormatConverter(&converter);
    if (SUCCEEDED(hr))
        hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom);
    if (SUCCEEDED(hr)) hr = converter->GetSize(&out->width, &out->height);
    if (FAILED(hr)) return hr;
    out->stride = (out->width * 3 + 3) & ~3u;
    out->bytes.resize(std::size_t(out->stride) * out->height);
    return converter->CopyPixels(nullptr, out->stride, UINT(out->bytes.size()), out->bytes.data());
}

int Print(int dpi, const wchar_t* out, int count, wchar_t** pictures) {
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    if (FAILED(hr)) return Fail("imaging factory", hr);
    rvhost::PrinterDevice printer;
    std::wstring error;
    if (!printer.Open(rvhost::PrintSettings{L"", dpi, rvhost::Paper::A4}, &error)) return Fail(error);
    RECT band{};
    if (!rvhost::PrintedFrame(printer.Geometry(), kObjectsPerPage, 0, &band, &error)) return Fail(error);
    const HDC dc = printer.DC();
    DOCINFOW document{};
    document.cbSize = sizeof document;
    document.lpszDocName = L"print_floor";
    document.lpszOutput = out;
    if (StartDocW(dc, &document) <= 0) return Fail("StartDoc", HRESULT_FROM_WIN32(GetLastError()));
    for (int i = 0; i < count; ++i) {
        Pixels pixels;
        hr = Decode(factory.Get(), pictures[i], &pixels);
        if (FAILED(hr)) {
            AbortDoc(dc);
            return Fail("decoding", hr);
        }
        const RECT target = rv::FitContentInFrame(band, SIZE{LONG(pixels.width), LONG(pixels.height)}, true);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof info.bmiHeader, LONG(pixels.width), -LONG(pixels.height), 1, 24, BI_RGB, 0, 0, 0, 0,
                          0};
        const bool drawn = StartPage(dc) > 0 &&
                           StretchDIBits(dc, target.left, target.top, target.right - target.left,
                                         target.bottom - target.top, 0, 0, int(pixels.width), int(pixels.height),
                                         pixels.bytes.data(), &info, DIB_RGB_COLORS, SRCCOPY) != 0 &&
                           EndPage(dc) > 0;
        if (!drawn) {
            AbortDoc(dc);
            return Fail("printing a page", HRESULT_FROM_WIN32(GetLastError()));
        }
    }
    if (EndDoc(dc) <= 0) return Fail("EndDoc", HRESULT_FROM_WIN32(GetLastError()));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: print_floor DPI OUT.ps PICTURE...\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail("COM", E_FAIL);
    const int result = Print(_wtoi(argv[1]), argv[2], argc - 3, argv + 3);
    CoUninitialize();
    return result;
}
