// The picture object's data transfer: CF_DIB and CF_METAFILEPICT at the
// picture's own resolution (the report prints at 600 dpi, so no screen-sized
// copy), the formats it refuses, and the formats it lists.
#include <vector>

#include "common/holders.h"

#include "server/picture_server_fixture.h"

namespace {

using namespace servertest;

// Null when the object cannot be created, the file cannot be loaded or the object has no
// IDataObject, so callers check the pointer before use. The object is made and loaded directly,
// without a container. The returned pointer keeps it alive after the IPersistFile reference goes.
ComPtr<IDataObject> PictureFromFile(const wchar_t* name) {
    ComPtr<IPersistFile> file;
    if (FAILED(CoCreateInstance(picture_server::kClsidPicture, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&file))))
        return nullptr;
    if (FAILED(file->Load(DataFile(name).c_str(), STGM_READ))) return nullptr;
    ComPtr<IDataObject> data;
    file.As(&data);
    return data;
}

// Owns what GetData hands out. The zeroed medium is TYMED_NULL, on which ReleaseStgMedium does
// nothing, so a Medium whose GetData failed is destroyed without harm. A copy would release the
// same handle twice, hence no copying.
struct Medium {
    STGMEDIUM medium{};
    Medium() = default;
    Medium(const Medium&) = delete;
    Medium& operator=(const Medium&) = delete;
    ~Medium() { ReleaseStgMedium(&medium); }
};

// Asks the picture of `file` for clipboard format `cf` in the medium of that
// format.
void GetPicture(const wchar_t* file, CLIPFORMAT cf, Medium& medium) {
    // An ASSERT here leaves only this helper, so tests wrap the call in ASSERT_NO_FATAL_FAILURE to
    // stop as well. The data object is released on return: what it put in the medium must stay
    // usable without it.
    ComPtr<IDataObject> data = PictureFromFile(file);
    ASSERT_TRUE(data);
    FORMATETC format = PictureFormat(cf);
    ASSERT_EQ(S_OK, data->GetData(&format, &medium.medium));
    ASSERT_EQ(format.tymed, medium.medium.tymed);
}

struct ResolutionCase {
    const wchar_t* file;
    // Ties to the extent through 100000 HIMETRIC per metre. For a picture of 64 by 48 pixels, 3780
    // gives 6400000 / 3780 = 1693 by 4800000 / 3780 = 1270, and 11811 gives 542 by 406.
    LONG pelsPerMetre;
    SIZEL extent;  // HIMETRIC
};

class PictureData : public PictureServerTest, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(PictureData, DibHasEveryPixelAndTheResolutionOfTheFile) {
    Medium medium;
    ASSERT_NO_FATAL_FAILURE(GetPicture(GetParam().file, CF_DIB, medium));
    // Declared after the medium, so it is destroyed before the medium releases the memory.
    const rv::LockedGlobal lock(medium.medium.hGlobal);
    const auto* info = static_cast<const BITMAPINFO*>(lock.Data());
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(kPictureWidth, info->bmiHeader.biWidth);
    EXPECT_EQ(kPictureHeight, info->bmiHeader.biHeight);
    EXPECT_EQ(GetParam().pelsPerMetre, info->bmiHeader.biXPelsPerMeter);
    EXPECT_EQ(GetParam().pelsPerMetre, info->bmiHeader.biYPelsPerMeter);
    // GlobalSize may report more than was asked for, so the block is only required to be large
    // enough for header and pixels.
    EXPECT_GE(GlobalSize(medium.medium.hGlobal), info->bmiHeader.biSize + info->bmiHeader.biSizeImage);

    rvtest::DibCanvas canvas(kPictureWidth, kPictureHeight);
    // Takes the pixels to start right behind the header, which holds only for a DIB without colour
    // table or colour masks. If the object ever gave such a DIB, this offset would have to count
    // them too.
    const BYTE* bits = reinterpret_cast<const BYTE*>(info) + info->bmiHeader.biSize;
    EXPECT_EQ(kPictureHeight, StretchDIBits(canvas.Dc(), 0, 0, kPictureWidth, kPictureHeight, 0, 0, kPictureWidth,
                                            kPictureHeight, bits, info, DIB_RGB_COLORS, SRCCOPY));
    EXPECT_TRUE(ShowsQuadrants(canvas, {0, 0, kPictureWidth, kPictureHeight}, kQuadrants));
}

TEST_P(PictureData, MetafileStretchesTheFullPictureIntoTheExtent) {
    Medium medium;
    ASSERT_NO_FATAL_FAILURE(GetPicture(GetParam().file, CF_METAFILEPICT, medium));
    const rv::LockedGlobal lock(medium.medium.hMetaFilePict);
    const auto* picture = static_cast<const METAFILEPICT*>(lock.Data());
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(MM_ANISOTROPIC, picture->mm);
    EXPECT_NEAR(GetParam().extent.cx, picture->xExt, 1);
    EXPECT_NEAR(GetParam().extent.cy, picture->yExt, 1);

    MetafileRecords records;
    // No device context is needed, since the records are only listed here and not played. The size
    // of the one DIB found shows that the metafile carries all the pixels and not a copy scaled
    // for the screen.
    EXPECT_TRUE(EnumMetaFile(nullptr, picture->hMF, CollectRecords, reinterpret_cast<LPARAM>(&records)));
    ASSERT_EQ(1u, records.dibs.size());
    EXPECT_EQ(kPictureWidth, records.dibs[0].cx);
    EXPECT_EQ(kPictureHeight, records.dibs[0].cy);
    // Played at another size, the picture is averaged, not sampled.
    ASSERT_EQ(1u, records.stretchModes.size());
    EXPECT_EQ(HALFTONE, records.stretchModes[0]);

    // Played into a rectangle twice the picture's size, as a container plays it.
    rvtest::DibCanvas canvas(2 * kPictureWidth, 2 * kPictureHeight);
    // The mapping mode comes first, because viewport extents are ignored in MM_TEXT. The test sets
    // no window extent, so the metafile must bring its own for the picture to fill the canvas.
    SetMapMode(canvas.Dc(), MM_ANISOTROPIC);
    SetViewportExtEx(canvas.Dc(), canvas.Width(), canvas.Height(), nullptr);
    EXPECT_TRUE(PlayMetaFile(canvas.Dc(), picture->hMF));
    // Back to one unit per pixel before the canvas is looked at.
    SetMapMode(canvas.Dc(), MM_TEXT);
    EXPECT_TRUE(ShowsQuadrants(canvas, {0, 0, canvas.Width(), canvas.Height()}, kQuadrants));
}

INSTANTIATE_TEST_SUITE_P(Resolutions, PictureData,
                         ::testing::Values(ResolutionCase{L"quadrants.bmp", 3780, {1693, 1270}},
                                           ResolutionCase{L"quadrants_300dpi.bmp", 11811, {542, 406}},
                                           ResolutionCase{L"quadrants_150dpi.png", 5906, {1084, 813}}));

using PictureFormats = PictureServerTest;

TEST_F(PictureFormats, OtherFormatsMediaAspectsAndIndexesAreRefused) {
    ComPtr<IDataObject> data = PictureFromFile(L"quadrants.bmp");
    ASSERT_TRUE(data);
    // The refused CF_DIB and CF_METAFILEPICT requests are each wrong in one field, so the code
    // names that field. The request offering two media is accepted because one of them,
    // TYMED_HGLOBAL, fits.
    const struct {
        FORMATETC format;
        HRESULT expected;
    } cases[] = {
        {{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
        {{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI}, DV_E_FORMATETC},
        {{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM}, DV_E_TYMED},
        {{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_TYMED},
        {{CF_DIB, nullptr, DVASPECT_ICON, -1, TYMED_HGLOBAL}, DV_E_DVASPECT},
        {{CF_DIB, nullptr, DVASPECT_CONTENT, 0, TYMED_HGLOBAL}, DV_E_LINDEX},
        {{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM}, S_OK},
        {{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT}, S_OK},
    };
    for (const auto& c : cases) {
        FORMATETC format = c.format;
        // QueryGetData and GetData must give the same answer, or a container would be promised
        // data it cannot get.
        EXPECT_EQ(c.expected, data->QueryGetData(&format)) << "format " << c.format.cfFormat;
        Medium medium;
        EXPECT_EQ(c.expected, data->GetData(&format, &medium.medium)) << "format " << c.format.cfFormat;
    }
}

TEST_F(PictureFormats, TheTwoPictureFormatsAreListed) {
    ComPtr<IDataObject> data = PictureFromFile(L"quadrants.bmp");
    ASSERT_TRUE(data);
    ComPtr<IEnumFORMATETC> formats;
    ASSERT_EQ(S_OK, data->EnumFormatEtc(DATADIR_GET, &formats));
    FORMATETC listed[3] = {};
    ULONG count = 0;
    // Asking for three when two exist makes S_FALSE and the count together prove that the list
    // ends there.
    EXPECT_EQ(S_FALSE, formats->Next(3, listed, &count));
    ASSERT_EQ(2u, count);
    EXPECT_EQ(CF_METAFILEPICT, listed[0].cfFormat);
    EXPECT_EQ(static_cast<DWORD>(TYMED_MFPICT), listed[0].tymed);
    EXPECT_EQ(CF_DIB, listed[1].cfFormat);
    EXPECT_EQ(static_cast<DWORD>(TYMED_HGLOBAL), listed[1].tymed);
    for (const FORMATETC& f : {listed[0], listed[1]}) {
        FORMATETC format = f;
        EXPECT_EQ(S_OK, data->QueryGetData(&format));
    }
    ComPtr<IEnumFORMATETC> none;
    EXPECT_EQ(E_NOTIMPL, data->EnumFormatEtc(DATADIR_SET, &none));
}

TEST_F(PictureFormats, ABlankObjectHasNoDataToGive) {
    ComPtr<IDataObject> data;
    // Neither Load nor InitNew is called, so the object is blank. The formats asked for are valid
    // ones, which leaves the missing picture as the reason for the refusal.
    ASSERT_EQ(S_OK, CoCreateInstance(picture_server::kClsidPicture, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&data)));
    for (CLIPFORMAT cf : {CF_DIB, CF_METAFILEPICT}) {
        FORMATETC format = PictureFormat(cf);
        Medium medium;
        EXPECT_EQ(OLE_E_BLANK, data->GetData(&format, &medium.medium));
    }
}

}  // namespace
