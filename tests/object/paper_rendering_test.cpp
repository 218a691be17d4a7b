// Drawing on paper: an object drawn into a printer-sized target keeps the
// resolution of its picture. A picture of fine detail (one-pixel checks) at
// 600 dpi, stored and loaded back without any server, is drawn into a 600 dpi
// page bitmap and into an enhanced metafile; every pixel of the picture must
// come through, which no screen-sized copy of it could give.
#include "common/text_conversions.h"
#include "object/ole_object_drawing.h"

#include "object/paper_support.h"

namespace {

using namespace papertest;
using Microsoft::WRL::ComPtr;
using rendertest::SaveForLooking;
using rendertest::StoredPicture;
using rendertest::UniqueGlobal;
using rv::DrawOleObject;
using rvtest::DibCanvas;

using Paper = rendertest::OleTest;

TEST_F(Paper, AStoredPictureKeepsItsPixelsOnA600DpiPage) {
    UniqueGlobal dib = FinePicture();
    ComPtr<IOleObject> picture = StoredPicture(dib.Get());
    ASSERT_TRUE(picture);
    DibCanvas page(kPageWidth, kPageHeight);
    ASSERT_TRUE(page.Valid());

    // At its own size: pixel for pixel.
    const RECT own{300, 200, 300 + kPictureWidth, 200 + kPictureHeight};
    EXPECT_EQ(S_OK, DrawOleObject(page.Dc(), picture.Get(), own, true, true));
    EXPECT_TRUE(ShowsEveryPixel(page, {own.left, own.top}, 1));

    // Over the whole page, fitted: ten page pixels to each picture pixel.
    page.Fill(RGB(255, 255, 255));
    EXPECT_EQ(S_OK, DrawOleObject(page.Dc(), picture.Get(), {0, 0, kPageWidth, kPageHeight}, true, true));
    EXPECT_TRUE(ShowsEveryPixel(page, {0, 0}, 10));
    const std::wstring path = SaveForLooking(page, L"paper_600dpi_page");
    std::printf("600 dpi page: %s\n", rv::ToUtf8(path).c_str());
    // A corner of the page at full size, where the one-pixel checks show.
    DibCanvas corner(480, 360);
    ASSERT_TRUE(BitBlt(corner.Dc(), 0, 0, corner.Width(), corner.Height(), page.Dc(), 0, 0, SRCCOPY));
    std::printf("its top left corner: %s\n", rv::ToUtf8(SaveForLooking(corner, L"paper_600dpi_page_corner")).c_str());
}

TEST_F(Paper, AStoredPictureGoesIntoAnEnhancedMetafileAtFullResolution) {
    UniqueGlobal dib = FinePicture();
    ComPtr<IOleObject> picture = StoredPicture(dib.Get());
    ASSERT_TRUE(picture);

    // A metafile whose picture frame is the drawing's frame: one logical unit
    // (a pixel of the reference device) for each pixel of the picture.
    const RECT frame{0, 0, kPictureWidth, kPictureHeight};
    rv::UniqueDC screen(CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr));
    ASSERT_TRUE(screen);
    const double himetricPerPixelX = GetDeviceCaps(screen.Get(), HORZSIZE) * 100.0 / GetDeviceCaps(screen.Get(), HORZRES);
    const double himetricPerPixelY = GetDeviceCaps(screen.Get(), VERTSIZE) * 100.0 / GetDeviceCaps(screen.Get(), VERTRES);
    const RECT himetricFrame{0, 0, LONG(frame.right * himetricPerPixelX + 0.5),
                             LONG(frame.bottom * himetricPerPixelY + 0.5)};
    HDC recording = CreateEnhMetaFileW(screen.Get(), nullptr, &himetricFrame, nullptr);
    ASSERT_NE(nullptr, recording);
    const HRESULT drawn = DrawOleObject(recording, picture.Get(), frame, true, true);
    UniqueEnhMetaFile metafile(CloseEnhMetaFile(recording));
    ASSERT_EQ(S_OK, drawn);
    ASSERT_TRUE(metafile);

    // The metafile holds the picture itself, every pixel, not a copy at
    // another size.
    EXPECT_TRUE(HoldsThePictureAtFullResolution(metafile.Get(), frame));

    // Played onto a 600 dpi page, ten page pixels to each picture pixel.
    DibCanvas page(kPageWidth, kPageHeight);
    ASSERT_TRUE(page.Valid());
    const RECT target{0, 0, kPageWidth, kPageHeight};
    ASSERT_TRUE(PlayEnhMetaFile(page.Dc(), metafile.Get(), &target));
    EXPECT_TRUE(ShowsEveryPixel(page, {0, 0}, 10, true));
    const std::wstring path = SaveForLooking(page, L"paper_enhanced_metafile");
    std::printf("enhanced metafile played at 600 dpi: %s\n", rv::ToUtf8(path).c_str());
}

}  // namespace
