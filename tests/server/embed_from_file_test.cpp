// Embedding picture files with OleCreateFromFile through the registered
// picture server: what the object draws, how large it says it is, and what
// a file that is no picture (or no file) gives.
#include <cmath>

#include "picture_server_fixture.h"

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

}  // namespace
