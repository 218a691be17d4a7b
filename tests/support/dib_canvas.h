// A drawing surface for tests: a 32-bit top-down DIB section selected into a
// memory device context, with its pixels readable and savable as PNG (so that
// what an object drew can be looked at).
#pragma once

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdlib>

#include "common/holders.h"

namespace rvtest {

// Pairs a 32-bit DIB section with a memory device context, so that what GDI draws through Dc() can
// be read straight from memory. The constructor creates both, selects the bitmap and fills the
// background; when either creation fails, Valid() is false, Fill does nothing, Pixel answers
// CLR_INVALID and SavePng answers E_FAIL. Fill, Pixel and SavePng share the m_bits pointer into
// the bitmap's memory and call GdiFlush before touching it. SavePng hands the same memory to WIC
// in one piece.
class DibCanvas {
public:
    DibCanvas(int width, int height, COLORREF background = RGB(255, 255, 255)) : m_width(width), m_height(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // A negative height makes the DIB top-down, so row 0 is the top one and y * m_width + x
        // finds a pixel. At 32 bits a pixel, rows need no padding.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_dc.Reset(CreateCompatibleDC(nullptr));
        m_bitmap.Reset(
            CreateDIBSection(m_dc.Get(), &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0));
        if (m_dc && m_bitmap) m_old = SelectObject(m_dc.Get(), m_bitmap.Get());
        Fill(background);
    }
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;
    ~DibCanvas() {
        // A bitmap still selected into a DC cannot be deleted.
        if (m_old) SelectObject(m_dc.Get(), m_old);
    }

    bool Valid() const { return m_dc && m_bitmap && m_bits; }
    HDC Dc() const { return m_dc.Get(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void Fill(COLORREF colour) {
        if (!Valid()) return;
        GdiFlush();
        // A COLORREF keeps red in its low byte, a DIB pixel keeps blue there, so the channels swap
        // places: RGB(255, 128, 0) is stored as 0x00FF8000.
        const DWORD pixel = GetBValue(colour) | GetGValue(colour) << 8 | GetRValue(colour) << 16;
        for (int i = 0; i < m_width * m_height; ++i) m_bits[i] = pixel;
    }

    COLORREF Pixel(int x, int y) const {
        // CLR_INVALID is 0xFFFFFFFF, which no RGB() value equals, as their top byte is 0.
        if (!Valid() || x < 0 || y < 0 || x >= m_width || y >= m_height) return CLR_INVALID;
        // GDI batches drawing calls; without the flush, the memory might not yet hold what was
        // drawn last.
        GdiFlush();
        const DWORD pixel = m_bits[y * m_width + x];
        return RGB(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF);
    }

    // Writes the canvas as a PNG file through the system's imaging codecs.
    HRESULT SavePng(const wchar_t* path) const {
        using Microsoft::WRL::ComPtr;
        if (!Valid()) return E_FAIL;
        GdiFlush();
        ComPtr<IWICImagingFactory> factory;
        // COM must already be initialized on the calling thread, or this fails and the error is
        // returned.
        HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
        ComPtr<IWICStream> stream;
        if (SUCCEEDED(hr)) hr = factory->CreateStream(&stream);
        if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(path, GENERIC_WRITE);
        ComPtr<IWICBitmapEncoder> encoder;
        if (SUCCEEDED(hr)) hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
        if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
        ComPtr<IWICBitmapFrameEncode> frame;
        if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, nullptr);
        if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
        if (SUCCEEDED(hr)) hr = frame->SetSize(m_width, m_height);
        // In this format the fourth byte is unused, as in the DIB, where Fill leaves it 0; read as
        // alpha it would make the picture transparent.
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
        if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
        // The stride is four bytes a pixel: a canvas of 10 by 5 has rows of 40 bytes and a buffer
        // of 200.
        if (SUCCEEDED(hr))
            hr = frame->WritePixels(m_height, m_width * 4, m_width * m_height * 4, reinterpret_cast<BYTE*>(m_bits));
        // The frame has to be committed before the encoder that contains it.
        if (SUCCEEDED(hr)) hr = frame->Commit();
        if (SUCCEEDED(hr)) hr = encoder->Commit();
        return hr;
    }

private:
    int m_width;
    int m_height;
    // Members are destroyed in reverse order, so the bitmap's holder goes before that of the DC;
    // hence the destructor deselects the bitmap first.
    rv::UniqueDC m_dc;
    rv::UniqueBitmap m_bitmap;
    HGDIOBJ m_old = nullptr;
    DWORD* m_bits = nullptr;
};

// Colours within `tolerance` in each channel (lossy codecs, halftoning).
inline bool SameColour(COLORREF a, COLORREF b, int tolerance = 0) {
    // The channels are bytes promoted to int, so a difference may be negative before abs: 250
    // against 253 passes with a tolerance of 3 and fails with 2.
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

}  // namespace rvtest
