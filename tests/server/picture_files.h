// Picture files of the tests: written at test time with the system's encoders
// (big ones row by row, never held whole in memory), read and written as bytes.
#pragma once

#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace servertest {

// Fills one row (top first) of a picture with its pixels, in the pixel
// format the writer was given (three bytes B, G, R for 24bppBGR).
using RowFiller = std::function<void(UINT y, BYTE* row)>;

struct PictureLayout {
    GUID container = GUID_ContainerFormatPng;
    UINT width = 0;
    UINT height = 0;
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    UINT bitsPerPixel = 24;
    double dpi = 96.0;
};

inline HRESULT WritePicture(const std::wstring& path, const PictureLayout& layout, const RowFiller& fill) {
    using Microsoft::WRL::ComPtr;
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    ComPtr<IWICStream> stream;
    if (SUCCEEDED(hr)) hr = factory->CreateStream(&stream);
    if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    ComPtr<IWICBitmapEncoder> encoder;
    if (SUCCEEDED(hr)) hr = factory->CreateEncoder(layout.container, nullptr, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
    ComPtr<IWICBitmapFrameEncode> frame;
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, nullptr);
    if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
    if (SUCCEEDED(hr)) hr = frame->SetSize(layout.width, layout.height);
    if (SUCCEEDED(hr)) hr = frame->SetResolution(layout.dpi, layout.dpi);
    WICPixelFormatGUID format = layout.format;
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    if (SUCCEEDED(hr) && format != layout.format) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    const UINT stride = (layout.width * layout.bitsPerPixel + 7) / 8;
    constexpr UINT kBandRows = 256;
    std::vector<BYTE> band(static_cast<size_t>(stride) * kBandRows);
    for (UINT top = 0; SUCCEEDED(hr) && top < layout.height; top += kBandRows) {
        const UINT rows = std::min(kBandRows, layout.height - top);
        for (UINT y = 0; y < rows; ++y) fill(top + y, band.data() + static_cast<size_t>(stride) * y);
        hr = frame->WritePixels(rows, stride, stride * rows, band.data());
    }
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    return hr;
}

// The size of a file in bytes, 0 when it cannot be read.
inline ULONGLONG FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The bytes of a file, none when it cannot be read.
inline std::vector<BYTE> FileBytes(const std::wstring& path) {
    std::vector<BYTE> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    bytes.resize(GetFileSize(file, nullptr));
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

inline bool WriteFileBytes(const std::wstring& path, const std::vector<BYTE>& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool done = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                      written == bytes.size();
    CloseHandle(file);
    return done;
}

}  // namespace servertest
