// How the server scales a picture it draws: a reduction averages the pixels
// each device pixel covers, so thin lines stay as lighter lines; an
// enlargement interpolates between the pixel centres around each device
// pixel's centre, so the picture neither shifts nor stretches its last row and
// column. Each case is checked pixel by pixel against a reference computed
// here from those two rules.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "server/picture_files.h"
#include "server/picture_server_fixture.h"

namespace {

using namespace servertest;

// A grey picture: one grey level per pixel, top row first.
struct Grey {
    int width = 0, height = 0;
    std::vector<double> levels;
    double At(int x, int y) const { return levels[static_cast<size_t>(y) * width + x]; }
};

Grey MakeGrey(int width, int height, const std::function<double(int x, int y)>& level) {
    Grey picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.levels.push_back(level(x, y));
    return picture;
}

// One axis scaled from `source` to `destination` pixels (a whole factor
// either way): the weights of the source pixels destination pixel `i` takes.
std::vector<std::pair<int, double>> AxisWeights(int source, int destination, int i) {
    std::vector<std::pair<int, double>> weights;
    if (destination < source) {
        // The mean of the source pixels it covers.
        const int factor = source / destination;
        for (int j = i * factor; j < (i + 1) * factor; ++j) weights.push_back({j, 1.0 / factor});
    } else {
        // Its centre in source pixels, between the outermost centres.
        const double centre =
            std::clamp((i + 0.5) * source / destination - 0.5, 0.0, static_cast<double>(source - 1));
        const int below = static_cast<int>(std::floor(centre));
        const int above = std::min(below + 1, source - 1);
        weights.push_back({below, 1.0 - (centre - below)});
        weights.push_back({above, centre - below});
    }
    return weights;
}

Grey Scaled(const Grey& picture, int width, int height) {
    return MakeGrey(width, height, [&](int x, int y) {
        double level = 0.0;
        for (auto [sy, wy] : AxisWeights(picture.height, height, y))
            for (auto [sx, wx] : AxisWeights(picture.width, width, x)) level += wy * wx * picture.At(sx, sy);
        return level;
    });
}

HRESULT WriteGrey(const std::wstring& path, const Grey& picture) {
    const PictureLayout layout{GUID_ContainerFormatPng, static_cast<UINT>(picture.width),
                           static_cast<UINT>(picture.height)};
    return WritePicture(path, layout, [&](UINT y, BYTE* row) {
        for (int x = 0; x < picture.width; ++x, row += 3)
            row[0] = row[1] = row[2] = static_cast<BYTE>(std::lround(picture.At(x, static_cast<int>(y))));
    });
}

struct PictureCase {
    const char* name;
    Grey picture;
};

const PictureCase& Pictures(int index) {
    static const PictureCase pictures[] = {
        // Black to white across 64 pixels, steep enough that half a pixel
        // of shift shows.
        {"ramp", MakeGrey(64, 16, [](int x, int) { return x * 4.0; })},
        // One black column and one black row on white.
        {"one-pixel lines", MakeGrey(64, 48, [](int x, int y) { return x == 21 || y == 30 ? 0.0 : 255.0; })},
        // Black and white pixels in turn.
        {"checker", MakeGrey(64, 48, [](int x, int y) { return (x + y) % 2 ? 255.0 : 0.0; })},
    };
    return pictures[index];
}

struct ScaleCase {
    const char* name;
    int times, parts;  // the picture drawn at times/parts of its size
};
constexpr ScaleCase kScales[] = {{"twice", 2, 1}, {"half", 1, 2}, {"an eighth", 1, 8}};

class ScalingQuality : public PictureServerTest, public ::testing::WithParamInterface<std::tuple<int, int>> {};

// Draws the picture at the scale and compares every pixel with the reference;
// `prepare` sets the canvas's mapping and gives the bounds in its logical units.
void ExpectReference(const Grey& picture, const ScaleCase& scale, IOleObject* object,
                     const std::function<RECTL(HDC, int width, int height)>& prepare) {
    const int width = picture.width * scale.times / scale.parts, height = picture.height * scale.times / scale.parts;
    const Grey expected = Scaled(picture, width, height);
    rvtest::DibCanvas canvas(width, height, RGB(255, 0, 0));
    ASSERT_TRUE(canvas.Valid());
    const int saved = SaveDC(canvas.Dc());
    const RECTL bounds = prepare(canvas.Dc(), width, height);
    ASSERT_EQ(S_OK, DrawInto(object, canvas, bounds));
    RestoreDC(canvas.Dc(), saved);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF found = canvas.Pixel(x, y);
            const int level = static_cast<int>(std::lround(expected.At(x, y)));
            if (rvtest::SameColour(found, RGB(level, level, level), 1)) continue;
            if (++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << "," << y << ") is RGB(" << int(GetRValue(found)) << ","
                              << int(GetGValue(found)) << "," << int(GetBValue(found)) << "), expected grey " << level;
        }
    }
    EXPECT_EQ(0, wrong) << "pixels unlike the reference of " << width * height;
}

TEST_P(ScalingQuality, EveryPixelIsTheReferences) {
    const PictureCase& picture = Pictures(std::get<0>(GetParam()));
    const ScaleCase& scale = kScales[std::get<1>(GetParam())];
    ScratchFolder folder;
    const std::wstring file = folder.File(L"grey.png");
    ASSERT_EQ(S_OK, WriteGrey(file, picture.picture));
    Embedded embedded = EmbedFile(file);
    ASSERT_EQ(S_OK, embedded.hr);

    {
        SCOPED_TRACE("device pixels");
        ExpectReference(picture.picture, scale, embedded.object.Get(),
                        [](HDC, int width, int height) { return RECTL{0, 0, width, height}; });
    }
    {
        // As a page in HIMETRIC gives it: logical units of 1/2540 inch at
        // 96 dpi, y growing upwards from the bottom left corner.
        SCOPED_TRACE("HIMETRIC, y upwards");
        ExpectReference(picture.picture, scale, embedded.object.Get(), [](HDC dc, int width, int height) {
            SetMapMode(dc, MM_ANISOTROPIC);
            SetWindowExtEx(dc, 2540, 2540, nullptr);
            SetViewportExtEx(dc, 96, -96, nullptr);
            SetViewportOrgEx(dc, 0, height, nullptr);
            return RECTL{0, height * 2540 / 96, width * 2540 / 96, 0};
        });
    }
}

INSTANTIATE_TEST_SUITE_P(PicturesAndScales, ScalingQuality,
                         ::testing::Combine(::testing::Range(0, 3), ::testing::Range(0, 3)),
                         [](const auto& info) {
                             std::string name = std::string(Pictures(std::get<0>(info.param)).name) + " " +
                                                kScales[std::get<1>(info.param)].name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
