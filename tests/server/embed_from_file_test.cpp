// Embedding picture files with OleCreateFromFile through the registered
// picture server: what the object draws, how large it says it is, and what
// a file that is no picture (or no file) gives.
#include <wincodec.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "server/picture_files.h"
#include "server/picture_server_fixture.h"

namespace {

using namespace servertest;

struct PictureCase {
    const wchar_t* file;
    double dpi;  // the resolution the file states (96 where it states none)
};

class EmbedPictureFile : public PictureServerTest, public ::testing::WithParamInterface<PictureCase> {};

// HIMETRIC size of `pixels` at `dpi`. The files store pixels per metre, so
// their resolution is the stated one only to within a pixel per metre.
LONG Himetric(int pixels, double dpi) { return std::lround(pixels * 2540.0 / dpi); }

TEST_P(EmbedPictureFile, DrawsThePictureScaledIntoTheRectangle) {
    Embedded embedded = EmbedFile(DataFile(GetParam().file));
    ASSERT_EQ(S_OK, embedded.hr);
    ASSERT_TRUE(embedded.object);

    rvtest::DibCanvas canvas(200, 150);
    const struct {
        RECTL bounds;
    } rectangles[] = {
        {{0, 0, kPictureWidth, kPictureHeight}},  // the picture's own size
        {{10, 20, 10 + 3 * kPictureWidth, 20 + 2 * kPictureHeight}},  // larger, other ratio
        {{100, 100, 132, 124}},  // smaller
    };
    // An empty rectangle draws nothing and is no error.
    const RECTL empty = {50, 50, 50, 50};
    EXPECT_EQ(S_OK, DrawInto(embedded.object.Get(), canvas, empty));
    EXPECT_EQ(RGB(255, 255, 255), canvas.Pixel(50, 50));
    for (const auto& rectangle : rectangles) {
        canvas.Fill(RGB(255, 255, 255));
        ASSERT_EQ(S_OK, DrawInto(embedded.object.Get(), canvas, rectangle.bounds));
        const RECT drawn = {rectangle.bounds.left, rectangle.bounds.top, rectangle.bounds.right,
                            rectangle.bounds.bottom};
        EXPECT_TRUE(ShowsQuadrants(canvas, drawn, kQuadrants)) << "into " << drawn.left << "," << drawn.top;
        // Nothing outside the rectangle.
        EXPECT_EQ(RGB(255, 255, 255), canvas.Pixel(drawn.left - 1 >= 0 ? drawn.left - 1 : drawn.right, drawn.top));
        EXPECT_EQ(RGB(255, 255, 255), canvas.Pixel(drawn.left, drawn.bottom));
    }
}

TEST_P(EmbedPictureFile, ExtentIsTheSizeAtThePictureResolution) {
    Embedded embedded = EmbedFile(DataFile(GetParam().file));
    ASSERT_EQ(S_OK, embedded.hr);
    const SIZEL expected = {Himetric(kPictureWidth, GetParam().dpi), Himetric(kPictureHeight, GetParam().dpi)};

    ComPtr<IViewObject2> view;
    ASSERT_EQ(S_OK, embedded.object.As(&view));
    SIZEL fromView{};
    ASSERT_EQ(S_OK, view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &fromView));
    EXPECT_NEAR(expected.cx, fromView.cx, 1);
    EXPECT_NEAR(expected.cy, fromView.cy, 1);

    SIZEL fromObject{};
    ASSERT_EQ(S_OK, embedded.object->GetExtent(DVASPECT_CONTENT, &fromObject));
    EXPECT_EQ(fromView.cx, fromObject.cx);
    EXPECT_EQ(fromView.cy, fromObject.cy);
}

INSTANTIATE_TEST_SUITE_P(Files, EmbedPictureFile,
                         ::testing::Values(PictureCase{L"quadrants.bmp", 96.0}, PictureCase{L"quadrants_300dpi.bmp", 300.0},
                                           PictureCase{L"quadrants_no_resolution.bmp", 96.0},
                                           PictureCase{L"quadrants_rle8.bmp", 96.0}, PictureCase{L"quadrants.png", 96.0},
                                           PictureCase{L"quadrants_150dpi.png", 150.0}));

// Formats the tests cannot write by hand come from the system's own encoders.
struct EncodedCase {
    const char* name;
    GUID container;
    const wchar_t* extension;
    int tolerance;  // per colour channel: JPEG is lossy, WIC's GIF palette nearly exact
};

void PrintTo(const EncodedCase& c, std::ostream* out) { *out << c.name; }

// Writes the quadrant picture at 96 dpi with the encoder of `container`.
// E_NOTIMPL-like answers of a missing encoder are passed on for the caller.
HRESULT EncodeQuadrants(const GUID& container, const std::wstring& path) {
    std::vector<BYTE> pixels(kPictureWidth * 3 * kPictureHeight);
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            const bool top = y < kPictureHeight / 2, left = x < kPictureWidth / 2;
            const COLORREF c = top ? (left ? kQuadrants.topLeft : kQuadrants.topRight)
                                   : (left ? kQuadrants.bottomLeft : kQuadrants.bottomRight);
            BYTE* p = &pixels[(y * kPictureWidth + x) * 3];
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    ComPtr<IWICBitmap> bitmap;
    if (SUCCEEDED(hr))
        hr = factory->CreateBitmapFromMemory(kPictureWidth, kPictureHeight, GUID_WICPixelFormat24bppBGR,
                                             kPictureWidth * 3, static_cast<UINT>(pixels.size()), pixels.data(),
                                             &bitmap);
    ComPtr<IWICBitmapEncoder> encoder;
    if (SUCCEEDED(hr)) hr = factory->CreateEncoder(container, nullptr, &encoder);
    if (FAILED(hr)) return hr;
    ComPtr<IWICStream> stream;
    hr = factory->CreateStream(&stream);
    if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
    ComPtr<IWICBitmapFrameEncode> frame;
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, nullptr);
    if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
    if (SUCCEEDED(hr)) hr = frame->SetSize(kPictureWidth, kPictureHeight);
    if (SUCCEEDED(hr)) hr = frame->SetResolution(96.0, 96.0);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    if (SUCCEEDED(hr) && format == GUID_WICPixelFormat8bppIndexed) {
        // A palette encoder (GIF) needs the picture's colours first.
        ComPtr<IWICPalette> palette;
        hr = factory->CreatePalette(&palette);
        if (SUCCEEDED(hr)) hr = palette->InitializeFromBitmap(bitmap.Get(), 4, FALSE);
        if (SUCCEEDED(hr)) hr = frame->SetPalette(palette.Get());
    }
    if (SUCCEEDED(hr)) hr = frame->WriteSource(bitmap.Get(), nullptr);
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    return hr;
}

class EmbedEncodedFile : public PictureServerTest, public ::testing::WithParamInterface<EncodedCase> {
protected:
    ScratchFolder scratch;
};

TEST_P(EmbedEncodedFile, DrawsThePictureTheSystemEncoderWrote) {
    const std::wstring file = scratch.File((std::wstring(L"quadrants") + GetParam().extension).c_str());
    const HRESULT encoded = EncodeQuadrants(GetParam().container, file);
    if (encoded == WINCODEC_ERR_COMPONENTNOTFOUND) GTEST_SKIP() << "no encoder for " << GetParam().name;
    ASSERT_EQ(S_OK, encoded);

    Embedded embedded = EmbedFile(file);
    ASSERT_EQ(S_OK, embedded.hr);
    rvtest::DibCanvas canvas(2 * kPictureWidth, 2 * kPictureHeight);
    ASSERT_EQ(S_OK, DrawInto(embedded.object.Get(), canvas, {0, 0, canvas.Width(), canvas.Height()}));
    EXPECT_TRUE(ShowsQuadrants(canvas, {0, 0, canvas.Width(), canvas.Height()}, kQuadrants, GetParam().tolerance));
    SIZEL extent{};
    ASSERT_EQ(S_OK, embedded.object->GetExtent(DVASPECT_CONTENT, &extent));
    EXPECT_NEAR(Himetric(kPictureWidth, 96.0), extent.cx, 1);
    EXPECT_NEAR(Himetric(kPictureHeight, 96.0), extent.cy, 1);
}

INSTANTIATE_TEST_SUITE_P(Encoders, EmbedEncodedFile,
                         ::testing::Values(EncodedCase{"Jpg", GUID_ContainerFormatJpeg, L".jpg", 48},
                                           EncodedCase{"Jpeg", GUID_ContainerFormatJpeg, L".jpeg", 48},
                                           EncodedCase{"Gif", GUID_ContainerFormatGif, L".gif", 8},
                                           EncodedCase{"Png", GUID_ContainerFormatPng, L".png", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

using EmbedFromFile = PictureServerTest;

// The container keeps its old object when embedding fails, so the failure
// must reach it: the server's answer comes back from OleCreateFromFile.
TEST_F(EmbedFromFile, AFileThatIsNoPictureOrNoFileFails) {
    const struct {
        const wchar_t* file;
        HRESULT expected;
        const char* what;
    } cases[] = {
        {L"not_a_picture.bmp", picture_server::kNotAPicture, "text under a picture's extension"},
        {L"truncated.png", picture_server::kNotAPicture, "a PNG cut off in its pixel data"},
        {L"no_such_picture.bmp", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "a missing file"},
    };
    for (const auto& c : cases) {
        Embedded embedded = EmbedFile(DataFile(c.file));
        EXPECT_EQ(c.expected, embedded.hr) << c.what;
        EXPECT_FALSE(embedded.object) << c.what;

        ComPtr<IPersistFile> file;
        ASSERT_EQ(S_OK, CoCreateInstance(picture_server::kClsidPicture, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&file)));
        EXPECT_EQ(c.expected, file->Load(DataFile(c.file).c_str(), STGM_READ)) << c.what;
    }
}

// Where a chunk of a PNG lies: its length field, type, data and checksum.
struct PngChunk {
    size_t at = 0;
    DWORD length = 0;
    size_t Data() const { return at + 8; }
    size_t Checksum() const { return Data() + length; }
};

PngChunk FindChunk(const std::vector<BYTE>& png, const char* type) {
    for (size_t at = 8; at + 12 <= png.size();) {
        const DWORD length = DWORD(png[at]) << 24 | DWORD(png[at + 1]) << 16 | DWORD(png[at + 2]) << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], type, 4) == 0) return {at, length};
        at += 12 + static_cast<size_t>(length);
    }
    return {};
}

// The PNG decoder draws a PNG whose checksums are wrong as if it were sound;
// the server refuses it as it refuses any damaged picture, from a file and
// from a stored object.
TEST_F(EmbedFromFile, APngWhoseChunksAreDamagedIsRefused) {
    const std::vector<BYTE> sound = FileBytes(DataFile(L"quadrants.png"));
    ASSERT_TRUE(FindChunk(sound, "IHDR").length);
    enum class Part { Checksum, Data, Length };
    const struct {
        const char* what;
        const char* chunk;
        Part part;
    } cases[] = {
        {"the header's checksum", "IHDR", Part::Checksum},
        {"the pixel data's checksum", "IDAT", Part::Checksum},
        {"the end's checksum", "IEND", Part::Checksum},
        {"a byte of the pixel data", "IDAT", Part::Data},
        {"a byte of the header", "IHDR", Part::Data},
        {"a length past the file's end", "IDAT", Part::Length},
    };
    ScratchFolder folder;
    const std::wstring file = folder.File(L"damaged.png");
    for (const auto& c : cases) {
        std::vector<BYTE> damaged = sound;
        const PngChunk chunk = FindChunk(damaged, c.chunk);
        switch (c.part) {
        case Part::Checksum: damaged[chunk.Checksum()] ^= 0x01; break;
        case Part::Data: damaged[chunk.Data() + chunk.length / 2] ^= 0x01; break;
        case Part::Length: damaged[chunk.at + 1] = 0x7F; break;
        }
        ASSERT_TRUE(WriteFileBytes(file, damaged)) << c.what;
        Embedded embedded = EmbedFile(file);
        EXPECT_EQ(picture_server::kNotAPicture, embedded.hr) << c.what;
        EXPECT_FALSE(embedded.object) << c.what;

        ComPtr<IPersistFile> persist;
        ASSERT_EQ(S_OK, CoCreateInstance(picture_server::kClsidPicture, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&persist)));
        EXPECT_EQ(picture_server::kNotAPicture, persist->Load(file.c_str(), STGM_READ)) << c.what;
    }

    // Bytes after the end chunk are no damage.
    std::vector<BYTE> trailing = sound;
    trailing.insert(trailing.end(), {'t', 'a', 'i', 'l'});
    ASSERT_TRUE(WriteFileBytes(file, trailing));
    EXPECT_EQ(S_OK, EmbedFile(file).hr);
}

// A PNG far larger than what is read of a file at a time, damaged at any
// place, is refused as well; sound, it loads.
TEST_F(EmbedFromFile, ABigPngDamagedAnywhereIsRefused) {
    ScratchFolder folder;
    const std::wstring file = folder.File(L"big.png");
    constexpr UINT kWidth = 640, kHeight = 480;  // noise: about 900 KB
    DWORD noise = 1;
    ASSERT_EQ(S_OK, WritePicture(file, {GUID_ContainerFormatPng, kWidth, kHeight}, [&](UINT, BYTE* row) {
        for (UINT i = 0; i < kWidth * 3; ++i) row[i] = static_cast<BYTE>((noise = noise * 1664525u + 1013904223u) >> 24);
    }));
    const std::vector<BYTE> sound = FileBytes(file);
    ASSERT_GT(sound.size(), 800000u);
    const auto load = [&] {
        ComPtr<IPersistFile> persist;
        HRESULT hr = CoCreateInstance(picture_server::kClsidPicture, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(&persist));
        return SUCCEEDED(hr) ? persist->Load(file.c_str(), STGM_READ) : hr;
    };
    EXPECT_EQ(S_OK, load());
    const size_t places[] = {sound.size() / 3, sound.size() / 2, 256u << 10, (256u << 10) + 1, sound.size() - 16};
    for (size_t at : places) {
        std::vector<BYTE> damaged = sound;
        damaged[at] ^= 0x10;
        ASSERT_TRUE(WriteFileBytes(file, damaged)) << at;
        EXPECT_EQ(picture_server::kNotAPicture, load()) << "damaged at " << at;
    }
}

}  // namespace
