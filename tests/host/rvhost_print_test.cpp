// rvhost print and render --emf as a user runs them, on the PostScript
// printer that rvhost setup-printer registers in the prefix.
//
// Suite RvhostPrint checks what needs no rasterizing: pages and their order,
// the print states asked after each page, an object that does not print, the
// recorded page of render --emf, and bad input. Suite PrintedPages checks the
// printed pixels in three stages that ctest runs in turn: this program writes
// the PostScript (RV_PRINT_STAGE=write), ghostscript rasterizes it on the
// Linux side, once through the lossless PDF that scripts/print.sh --lossless
// would make of it (rasterize_printed_pages.sh), and this program checks the
// pixels (RV_PRINT_STAGE=check).
#include <ole2.h>
#include <winspool.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/text_conversions.h"
#include "host/rvhost_process.h"
#include "rvhost/project_file.h"
#include "object/paper_support.h"
#include "server/picture_server_fixture.h"
#include "support/files.h"
#include "support/known_gaps.h"

namespace {

using rvtest::Exists;
using rvtest::ReadAll;
using rvtest::WriteAll;

using servertest::DataFile;
using servertest::ScratchFolder;
using servertest::ServerDll;
using namespace hosttest;

constexpr wchar_t kPrinter[] = L"Ravelin PostScript";

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A picture file of `width` x `height` pixels at `dpi`, coloured by `colour`.
std::wstring WritePicture(const std::wstring& path, int width, int height, int dpi,
                          const std::function<COLORREF(int, int)>& colour) {
    const auto dib = rendertest::MakeDib(width, height, colour, dpi);
    EXPECT_TRUE(dib && rendertest::WriteBmpFile(dib.Get(), path)) << rv::ToUtf8(path);
    return path;
}

// One-pixel checks: black on every other pixel, the others in colours that
// change with the place, so that a pixel moved or blurred shows.
COLORREF Checks(int x, int y) {
    if ((x + y) % 2) return RGB(0, 0, 0);
    return RGB(x * 7 % 256, 64 + y * 3 % 192, 255 - x / 20 % 200);
}

COLORREF Quadrants(int x, int y, int width, int height) {
    const bool right = x >= width / 2, bottom = y >= height / 2;
    return bottom ? (right ? RGB(255, 255, 0) : RGB(0, 0, 255)) : (right ? RGB(0, 255, 0) : RGB(255, 0, 0));
}

// The stream of the only object of a project file rvhost saved.
std::string OnlyStream(const std::wstring& project) {
    std::vector<rvhost::StoredObject> stored;
    std::wstring error;
    EXPECT_TRUE(rvhost::ReadProjectFile(project, &stored, &error)) << rv::ToUtf8(error);
    EXPECT_EQ(1u, stored.size());
    return stored.empty() ? std::string() : stored[0].stream;
}

// A project of the streams under these names.
void WriteProject(const std::wstring& path, const std::vector<rvhost::StoredObject>& objects) {
    std::wstring error;
    EXPECT_TRUE(rvhost::WriteProjectFile(path, objects, &error)) << rv::ToUtf8(error);
}

// The line of the output that holds `part`; empty when none does.
std::string LineOf(const std::string& output, const std::string& part) {
    const std::size_t at = output.find(part);
    if (at == std::string::npos) return {};
    const std::size_t start = output.rfind('\n', at) == std::string::npos ? 0 : output.rfind('\n', at) + 1;
    return output.substr(start, output.find('\n', at) - start);
}

// What rvhost tells of the page and of each object's frame.
struct PrintedGeometry {
    int dpi = 0;
    SIZE sheet{}, printable{};
    POINT offset{};
};
bool ReadGeometry(const std::string& output, PrintedGeometry* page) {
    const std::size_t at = output.find("dpi, ");
    return at != std::string::npos && at > 4 &&
           std::sscanf(output.c_str() + output.rfind(": ", at) + 2, "%d dpi, %*s sheet %ld x %ld, printable %ld x %ld from %ld,%ld",
                       &page->dpi, &page->sheet.cx, &page->sheet.cy, &page->printable.cx, &page->printable.cy,
                       &page->offset.x, &page->offset.y) == 7;
}
// The frame of the object numbered `number` (from 1) in print's report.
bool ReadFrame(const std::string& output, int number, RECT* frame) {
    const std::string key = ", object " + std::to_string(number) + " (";
    const std::size_t at = output.find(key);
    if (at == std::string::npos) return false;
    const std::size_t framed = output.find("frame ", at);
    return framed != std::string::npos && std::sscanf(output.c_str() + framed, "frame %ld,%ld to %ld,%ld", &frame->left,
                                                      &frame->top, &frame->right, &frame->bottom) == 4;
}

// The folder the stages share, beside the test programs.
std::wstring PagesFolder() { return rvtest::BesideExe(L"printed_pages"); }
std::wstring PagesFile(const std::string& name) {
    return PagesFolder() + L"\\" + std::wstring(name.begin(), name.end());
}

enum class Stage { None, Write, Check };
Stage CurrentStage() {
    char value[16] = {};
    GetEnvironmentVariableA("RV_PRINT_STAGE", value, sizeof value);
    return std::string(value) == "write" ? Stage::Write : std::string(value) == "check" ? Stage::Check : Stage::None;
}

// Marks the write stage leaves for the stages after it when it cannot print
// or ghostscript cannot rasterize: they say so and are skipped.
constexpr char kNoPrinterMark[] = "NO_PRINTER";
constexpr char kNoGhostscriptMark[] = "NO_GHOSTSCRIPT";

// The printer registered once for the program, as the scripts register it.
std::string g_noPrinter;

class PrintTest : public hosttest::RvhostTest {
public:
    static void SetUpTestSuite() {
        RvhostTest::SetUpTestSuite();
        ScratchFolder scratch;
        const CommandRun run = hosttest::RunRvhost(L"setup-printer", scratch.File(L"setup.log"));
        g_noPrinter = run.exitCode == 0 ? "" : run.output.empty() ? "rvhost setup-printer did not run" : run.output;
    }

protected:
    void SetUp() override {
        if (!g_noPrinter.empty()) {
            if (CurrentStage() == Stage::Write) std::ofstream(PagesFile(kNoPrinterMark).c_str()) << g_noPrinter;
            GTEST_SKIP() << "no PostScript printer in this prefix: " << g_noPrinter;
        }
        RvhostTest::SetUp();
    }

    // A project of the picture files, saved by rvhost.
    std::wstring Save(const std::vector<std::wstring>& files, const wchar_t* name) const {
        std::wstring arguments = L"save";
        for (const auto& file : files) arguments += L" " + Quoted(file);
        const std::wstring project = scratch.File(name);
        const CommandRun run = Run(arguments + L" --project " + Quoted(project));
        EXPECT_EQ(kExitDone, run.exitCode) << run.output;
        return project;
    }

};

class RvhostPrint : public PrintTest {};

// Registering is idempotent, and a printer of another name is one more.
TEST_F(RvhostPrint, SetupPrinterRegistersOnceAndByName) {
    const std::wstring name = L"rvtest printer " + std::to_wstring(GetCurrentProcessId());
    CommandRun run = Run(L"setup-printer --name " + Quoted(name));
    EXPECT_EQ(kExitDone, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("registered the PostScript printer")) << run.output;
    run = Run(L"setup-printer --name " + Quoted(name));
    EXPECT_EQ(kExitDone, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("is already registered")) << run.output;

    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &printer, &access));
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterW(printer, 2, info.data(), needed, &needed));
    const auto* details = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    EXPECT_STREQ(L"FILE:", details->pPortName);
    EXPECT_STREQ(L"winprint", details->pPrintProcessor);
    EXPECT_STREQ(L"RAW", details->pDatatype);
    EXPECT_TRUE(DeletePrinter(printer));
    ClosePrinter(printer);
}

// 25 objects at 4 a page: 7 pages, the objects on them in order, each asked
// after its page whether it printed.
TEST_F(RvhostPrint, PagesHoldTheirObjectsInOrderEachPrinted) {
    // A thin strip, so that the pages stay small.
    const std::wstring strip = WritePicture(scratch.File(L"strip.bmp"), 1000, 10, 300,
                                            [](int x, int) { return RGB(x % 256, 0, 128); });
    const std::string stream = OnlyStream(Save({strip}, L"one.rvp"));
    std::vector<rvhost::StoredObject> objects;
    for (int i = 1; i <= 25; ++i) objects.push_back({L"object " + std::to_wstring(i), stream});
    // A document named in Greek letters: the output file goes to the driver as
    // a wide name.
    const std::wstring project = scratch.File(L"many.rvp"), out = scratch.File(L"\u03C3\u03B5\u03BB\u03AF\u03B4\u03B5\u03C2.ps");
    WriteProject(project, objects);

    const CommandRun run = Run(L"print " + Quoted(project) + L" --out " + Quoted(out) + L" --per-page 4 --quiet");
    ASSERT_EQ(kExitDone, run.exitCode) << run.output;
    PrintedGeometry page;
    ASSERT_TRUE(ReadGeometry(run.output, &page)) << run.output;
    EXPECT_EQ(300, page.dpi);
    std::size_t last = 0;
    RECT above{};
    for (int i = 1; i <= 25; ++i) {
        const std::string line = "page " + std::to_string((i + 3) / 4) + ", object " + std::to_string(i) + " (object " +
                                 std::to_string(i) + "): frame ";
        const std::size_t at = run.output.find(line);
        ASSERT_NE(std::string::npos, at) << line << " in\n" << run.output;
        EXPECT_GT(at, last) << "object " << i << " out of order";
        last = at;
        const std::string states = run.output.substr(at, run.output.find('\n', at) - at);
        EXPECT_NE(std::string::npos, states.find("Show S_OK, PrintFinished S_OK, PrintWaiting S_FALSE")) << states;
        // The bands of a page lie one under the other within the printable part.
        RECT frame{};
        ASSERT_TRUE(ReadFrame(run.output, i, &frame));
        EXPECT_GE(frame.left, 0);
        EXPECT_LE(frame.right, page.printable.cx);
        EXPECT_LE(frame.bottom, page.printable.cy);
        if (i % 4 != 1) {
            EXPECT_GT(frame.top, above.bottom) << "object " << i;
        }
        above = frame;
    }
    EXPECT_NE(std::string::npos, run.output.find("printed 25 of 25 objects on 7 pages")) << run.output;

    const std::string postscript = ReadAll(out);
    EXPECT_EQ(0u, postscript.find("%!PS")) << "not PostScript";
    EXPECT_EQ(7u, Count(postscript, "\n%%Page: "));
    std::size_t previous = 0;
    for (int number = 1; number <= 7; ++number) {
        const std::string mark = "%%Page: " + std::to_string(number) + " " + std::to_string(number) + "\n";
        const std::size_t at = postscript.find(mark);
        EXPECT_NE(std::string::npos, at) << mark;
        EXPECT_GT(at, previous) << mark << "out of order";
        previous = at;
    }
}

// print tells which page it is at on stderr, "printing page N of M" (the
// first and the last always), each before that page's report; --quiet leaves
// the reports alone.
TEST_F(RvhostPrint, PrintingTellsItsPage) {
    const std::wstring strip = WritePicture(scratch.File(L"strip.bmp"), 100, 10, 300,
                                            [](int x, int) { return RGB(x % 256, 0, 128); });
    const std::string stream = OnlyStream(Save({strip}, L"one.rvp"));
    const std::wstring project = scratch.File(L"three.rvp");
    WriteProject(project, {{L"a", stream}, {L"b", stream}, {L"c", stream}});
    const std::wstring print = L"print " + Quoted(project) + L" --out " + Quoted(scratch.File(L"three.ps"));

    const CommandRun run = Run(print);
    ASSERT_EQ(kExitDone, run.exitCode) << run.output;
    const std::size_t first = run.output.find("printing page 1 of 3");
    const std::size_t last = run.output.find("printing page 3 of 3");
    ASSERT_NE(std::string::npos, first) << run.output;
    ASSERT_NE(std::string::npos, last) << run.output;
    EXPECT_LT(first, run.output.find("page 1, object 1 (a)")) << run.output;
    EXPECT_LT(last, run.output.find("page 3, object 3 (c)")) << run.output;

    const CommandRun quiet = Run(print + L" --quiet");
    ASSERT_EQ(kExitDone, quiet.exitCode) << quiet.output;
    EXPECT_EQ(std::string::npos, quiet.output.find("printing page")) << quiet.output;
    EXPECT_NE(std::string::npos, quiet.output.find("page 3, object 3 (c)")) << quiet.output;
}

// An object whose stored block cannot be loaded, and whose file is gone, does
// not print: rvhost names it, writes the document with the others, and exits
// with 4.
TEST_F(RvhostPrint, AnObjectThatDoesNotPrintIsReported) {
    const std::string stream = OnlyStream(Save({DataFile(L"quadrants.bmp")}, L"good.rvp"));
    const std::wstring gone = scratch.File(L"gone.bmp");
    ASSERT_TRUE(CopyFileW(DataFile(L"quadrants.bmp").c_str(), gone.c_str(), FALSE));
    std::string damaged = OnlyStream(Save({gone}, L"gone.rvp"));
    ASSERT_TRUE(DeleteFileW(gone.c_str()));
    const std::size_t compound = damaged.find("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    ASSERT_NE(std::string::npos, compound);
    damaged.replace(compound, 8, "damaged!");
    const std::wstring project = scratch.File(L"mixed.rvp"), out = scratch.File(L"mixed.ps");
    WriteProject(project, {{L"good", stream}, {L"damaged", damaged}, {L"good again", stream}});

    const CommandRun run = Run(L"print " + Quoted(project) + L" --out " + Quoted(out) + L" --per-page 3");
    EXPECT_EQ(kExitPartlyPrinted, run.exitCode) << run.output;
    struct Reported {
        const char* object;
        bool printed;
    } const reported[] = {{"object 1 (good)", true}, {"object 2 (damaged)", false}, {"object 3 (good again)", true}};
    for (const auto& r : reported) {
        const std::string line = LineOf(run.output, r.object);
        ASSERT_FALSE(line.empty()) << r.object << " in\n" << run.output;
        EXPECT_EQ(r.printed, line.find("did not print") == std::string::npos) << line;
        EXPECT_EQ(r.printed, line.find("PrintFinished S_OK, PrintWaiting S_FALSE") != std::string::npos) << line;
    }
    for (const char* expected : {"printed 2 of 3 objects on 1 page", "rvhost: 1 object did not print"})
        EXPECT_NE(std::string::npos, run.output.find(expected)) << expected << " in\n" << run.output;
    EXPECT_EQ(0u, ReadAll(out).find("%!PS")) << "the document with the objects that printed";
}

// The pictures the PostScript draws: each image's source size.
std::vector<SIZE> PostScriptImages(const std::string& postscript) {
    std::vector<SIZE> images;
    for (std::size_t at = postscript.find("\n /Width "); at != std::string::npos;
         at = postscript.find("\n /Width ", at + 1)) {
        SIZE size{};
        if (std::sscanf(postscript.c_str() + at, "\n /Width %ld\n /Height %ld", &size.cx, &size.cy) == 2)
            images.push_back(size);
    }
    return images;
}

// What the printer's driver is given: a picture with fewer pixels than its
// frame has at the printer's resolution goes as its own pixels, in one
// image that the printer scales; one with more is reduced to the device
// pixels its frame covers.
TEST_F(RvhostPrint, TheDriverGetsThePicturesOwnPixelsUnlessTheyAreMore) {
    struct Case {
        const char* name;
        int width, height, dpi;
        bool ownPixels;  // else the frame's device pixels
    } const cases[] = {
        {"fewer pixels than the frame", 400, 300, 600, true},
        {"more pixels than the frame", 3000, 20, 300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring picture = WritePicture(scratch.File(L"picture.bmp"), c.width, c.height, 300, [&](int x, int y) {
            return Quadrants(x, y, c.width, c.height);
        });
        const std::wstring project = Save({picture}, L"picture.rvp"), out = scratch.File(L"picture.ps");
        const CommandRun run =
            Run(L"print " + Quoted(project) + L" --out " + Quoted(out) + L" --dpi " + std::to_wstring(c.dpi));
        ASSERT_EQ(0u, run.exitCode) << run.output;
        RECT frame{};
        ASSERT_TRUE(ReadFrame(run.output, 1, &frame)) << run.output;
        const std::vector<SIZE> images = PostScriptImages(ReadAll(out));
        ASSERT_FALSE(images.empty()) << "no image in the PostScript";
        if (c.ownPixels) {
            ASSERT_EQ(1u, images.size());
            EXPECT_EQ(c.width, images[0].cx);
            EXPECT_EQ(c.height, images[0].cy);
        } else {
            // The width decides: bands of rows as wide as the frame.
            LONG rows = 0;
            for (const SIZE& image : images) {
                EXPECT_EQ(frame.right - frame.left, image.cx);
                rows += image.cy;
            }
            EXPECT_LT(rows, c.height);
        }
    }
}

// render --emf: the page recorded against the printer, its header on the
// printer's resolution, the picture's every pixel in it, drawn into the frame
// fitted and centred, and played back at the printer's resolution.
TEST_F(RvhostPrint, RenderRecordsThePrintedPageAsAMetafile) {
    using namespace papertest;
    const std::wstring picture = WritePicture(scratch.File(L"fine.bmp"), kPictureWidth, kPictureHeight, kDpi, FineDetail);
    const std::wstring emf = scratch.File(L"page.emf");
    const CommandRun run = Run(L"render " + Quoted(picture) + L" --emf " + Quoted(emf) + L" --dest 2");
    ASSERT_EQ(kExitDone, run.exitCode) << run.output;
    RECT frame{};
    SIZE printable{};
    ASSERT_EQ(6, std::sscanf(run.output.c_str() + run.output.find("300 dpi"),
                             "300 dpi, printable %ld x %ld, frame %ld,%ld to %ld,%ld", &printable.cx, &printable.cy,
                             &frame.left, &frame.top, &frame.right, &frame.bottom))
        << run.output;

    const UniqueEnhMetaFile metafile(GetEnhMetaFileW(emf.c_str()));
    ASSERT_TRUE(metafile);
    ENHMETAHEADER header{};
    ASSERT_TRUE(GetEnhMetaFileHeader(metafile.Get(), sizeof header, &header));
    EXPECT_EQ(printable.cx, header.szlDevice.cx);
    EXPECT_EQ(printable.cy, header.szlDevice.cy);
    EXPECT_EQ(header.szlMillimeters.cx * 100, header.rclFrame.right - header.rclFrame.left);
    EXPECT_EQ(header.szlMillimeters.cy * 100, header.rclFrame.bottom - header.rclFrame.top);

    // The 4:3 picture in the band of a page's only object, which is narrower
    // than that: the width decides, and the picture is centred down.
    const LONG height = frame.bottom - frame.top, width = frame.right - frame.left;
    ASSERT_LT(width * kPictureHeight, height * kPictureWidth) << "the frame is not narrower than the picture";
    const LONG fittedHeight = (width * kPictureHeight + kPictureWidth / 2) / kPictureWidth;
    const MetafilePicture drawn = PictureIn(metafile.Get());
    ASSERT_EQ(1, drawn.stretches);
    ASSERT_EQ(kPictureWidth, drawn.sourceWidth);
    ASSERT_EQ(kPictureHeight, drawn.sourceHeight);
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
            ASSERT_EQ(FineDetail(x, y), drawn.pixels[std::size_t(y) * kPictureWidth + x]) << x << "," << y;
    const RECT& target = drawn.destination;
    const LONG targetWidth = target.right - target.left, targetHeight = target.bottom - target.top;
    EXPECT_EQ(frame.left, target.left);
    EXPECT_EQ(width, targetWidth);
    EXPECT_NEAR(fittedHeight, targetHeight, 1);
    EXPECT_NEAR(frame.top + (height - targetHeight) / 2, target.top, 1) << "centred down";

    // Played back into a page of the printer's pixels, the picture covers the
    // target and nothing else: the recorded page is on the printer's
    // resolution.
    rvtest::DibCanvas page(printable.cx, printable.cy);
    ASSERT_TRUE(page.Valid());
    const RECT whole{0, 0, printable.cx, printable.cy};
    ASSERT_TRUE(PlayEnhMetaFile(page.Dc(), metafile.Get(), &whole));
    GdiFlush();
    const auto painted = [&](int x, int y) { return page.Pixel(x, y) != RGB(255, 255, 255); };
    const int middleX = (target.left + target.right) / 2, middleY = (target.top + target.bottom) / 2;
    int left = 0, right = printable.cx - 1, top = 0, bottom = printable.cy - 1;
    while (left < right && !painted(left, middleY)) ++left;
    while (right > left && !painted(right, middleY)) --right;
    while (top < bottom && !painted(middleX, top)) ++top;
    while (bottom > top && !painted(middleX, bottom)) --bottom;
    EXPECT_NEAR(target.left, left, 1);
    EXPECT_NEAR(target.right - 1, right, 1);
    EXPECT_NEAR(target.top, top, 1);
    EXPECT_NEAR(target.bottom - 1, bottom, 1);
}

// The text of the first EMR_EXTTEXTOUTW record, its reference point and its
// clipping rectangle.
struct RecordedText {
    std::wstring text;
    POINTL at{};
    RECTL clip{};
    UINT options = 0;
};
int CALLBACK CollectText(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
    auto* found = reinterpret_cast<RecordedText*>(data);
    if (record->iType != EMR_EXTTEXTOUTW || !found->text.empty()) return 1;
    const auto* text = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
    found->text.assign(reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(record) + text->emrtext.offString),
                       text->emrtext.nChars);
    found->at = text->emrtext.ptlReference;
    found->clip = text->emrtext.rcl;
    found->options = text->emrtext.fOptions;
    return 1;
}

// Destination 0 on the printed page: the placeholder text at the frame's top
// left corner, clipped to it, and no picture.
TEST_F(RvhostPrint, TheRecordedPlaceholderSitsInTheFramesCorner) {
    const std::wstring emf = scratch.File(L"placeholder.emf");
    const CommandRun run = Run(L"render " + Quoted(DataFile(L"quadrants.bmp")) + L" --emf " + Quoted(emf) + L" --dest 0");
    ASSERT_EQ(kExitDone, run.exitCode) << run.output;
    RECT frame{};
    ASSERT_EQ(4, std::sscanf(run.output.c_str() + run.output.find("frame "), "frame %ld,%ld to %ld,%ld", &frame.left,
                             &frame.top, &frame.right, &frame.bottom))
        << run.output;
    const papertest::UniqueEnhMetaFile metafile(GetEnhMetaFileW(emf.c_str()));
    ASSERT_TRUE(metafile);
    RecordedText found;
    EnumEnhMetaFile(nullptr, metafile.Get(), CollectText, &found, nullptr);
    EXPECT_EQ(L"<OLEObject>", found.text);
    EXPECT_EQ(frame.left, found.at.x);
    EXPECT_EQ(frame.top, found.at.y);
    EXPECT_TRUE(found.options & ETO_CLIPPED);
    EXPECT_EQ(frame.left, found.clip.left);
    EXPECT_EQ(frame.top, found.clip.top);
    EXPECT_EQ(frame.right, found.clip.right);
    EXPECT_EQ(frame.bottom, found.clip.bottom);
    EXPECT_EQ(0, papertest::PictureIn(metafile.Get()).stretches) << "a picture drawn beside the placeholder";
}

// Bad input: a clear message, the exit code, and no document, whole or half.
TEST_F(RvhostPrint, BadInputGetsAMessageAndWritesNothing) {
    const std::wstring project = Save({DataFile(L"quadrants.bmp")}, L"good.rvp");
    const std::wstring notProject = scratch.File(L"not_a_project.rvp");
    WriteAll(notProject, "hello, world");
    const std::wstring kept = scratch.File(L"kept.ps");
    WriteAll(kept, "an earlier document");
    const std::wstring out = L" --out " + Quoted(scratch.File(L"out.ps"));
    const std::wstring print = L"print " + Quoted(project);
    const FailingRun cases[] = {
        {"missing project", L"print " + Quoted(scratch.File(L"none.rvp")) + out, kExitFailed, "cannot open project"},
        {"not a project", L"print " + Quoted(notProject) + out, kExitFailed, "is not an rvhost project"},
        {"unknown printer", print + out + L" --printer \"No Such Printer\"", kExitFailed,
         "there is no printer \"No Such Printer\""},
        {"unknown printer, a document there", print + L" --out " + Quoted(kept) + L" --printer Nowhere", kExitFailed,
         "there is no printer \"Nowhere\""},
        {"missing folder", print + L" --out " + Quoted(scratch.File(L"none\\out.ps")), kExitFailed,
         "there is no folder"},
        {"a PDF asked of rvhost", print + L" --out " + Quoted(scratch.File(L"out.pdf")), kExitUsage,
         "print writes PostScript"},
        {"no output", print, kExitUsage, "print wants --out FILE"},
        {"bad resolution", print + out + L" --dpi 450", kExitUsage, "--dpi wants 300 or 600"},
        {"bad paper", print + out + L" --paper A3", kExitUsage, "--paper wants A4 or Letter"},
        {"no objects a page", print + out + L" --per-page 0", kExitUsage, "--per-page wants a number from 1 to 100"},
        {"printer settings without --emf", L"render " + Quoted(DataFile(L"quadrants.bmp")) + out + L" --dpi 600",
         kExitUsage, "only with --emf"},
        {"metafile of an unknown printer",
         L"render " + Quoted(DataFile(L"quadrants.bmp")) + L" --emf " + Quoted(scratch.File(L"out.emf")) +
             L" --printer Nowhere",
         1, "there is no printer \"Nowhere\""},
    };
    for (const auto& c : cases) ExpectFailure(c, Log());
    EXPECT_FALSE(Exists(scratch.File(L"out.ps")));
    EXPECT_FALSE(Exists(scratch.File(L"out.pdf")));
    EXPECT_FALSE(Exists(scratch.File(L"out.emf")));
    EXPECT_EQ("an earlier document", ReadAll(kept));
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(scratch.File(L"*.tmp*").c_str(), &found);
    EXPECT_EQ(INVALID_HANDLE_VALUE, search) << "a temporary file left behind";
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

// rvhost print at once on one printer, as ctest runs it in a test of its own
// (host_rvhost_prints_at_once, which holds the printer alone).
class RvhostPrintsAtOnce : public PrintTest {};

constexpr int kPrintsAtOnce = 6;

// The scratch file `stem`N`extension`.
std::wstring NumberedFile(const servertest::ScratchFolder& scratch, const wchar_t* stem, int n, const wchar_t* extension) {
    return scratch.File((stem + std::to_wstring(n) + extension).c_str());
}

// Each of the prints writes its own whole document: print N has N pages, so
// a document that got another's pages, or a part of them, shows.
TEST_F(RvhostPrintsAtOnce, EachWritesItsOwnWholeDocument) {
    const std::wstring strip = WritePicture(scratch.File(L"strip.bmp"), 200, 10, 300,
                                            [](int x, int) { return RGB(x % 256, 0, 128); });
    const std::string stream = OnlyStream(Save({strip}, L"one.rvp"));
    std::vector<std::unique_ptr<RvhostProcess>> prints;
    for (int n = 1; n <= kPrintsAtOnce; ++n)
        WriteProject(NumberedFile(scratch, L"print", n, L".rvp"),
                     std::vector<rvhost::StoredObject>(std::size_t(n), rvhost::StoredObject{L"strip", stream}));
    for (int n = 1; n <= kPrintsAtOnce; ++n)
        prints.push_back(std::make_unique<RvhostProcess>(L"print " + Quoted(NumberedFile(scratch, L"print", n, L".rvp")) +
                                                             L" --out " + Quoted(NumberedFile(scratch, L"print", n, L".ps")) +
                                                             L" --quiet",
                                                         NumberedFile(scratch, L"print", n, L".log")));
    for (int n = 1; n <= kPrintsAtOnce; ++n) {
        std::string output;
        EXPECT_EQ(0u, prints[std::size_t(n - 1)]->Finish(&output)) << "print " << n << ":\n" << output;
        const std::string postscript = ReadAll(NumberedFile(scratch, L"print", n, L".ps"));
        const std::string end = "\n%%Trailer\n%%Pages: " + std::to_string(n) + "\n%%EOF\n";
        EXPECT_EQ(0u, postscript.find("%!PS")) << "print " << n << ": not PostScript";
        EXPECT_EQ(std::size_t(n), Count(postscript, "\n%%Page: ")) << "print " << n;
        EXPECT_TRUE(postscript.size() > end.size() && postscript.compare(postscript.size() - end.size(), end.size(), end) == 0)
            << "print " << n << ": not a whole document of " << n << " pages";
    }
}

// A document of another program open on the printer while rvhost prints.
// rvhost's turns keep rvhosts apart; another program is kept apart by the
// spooler alone, and Wine's gives each process's first document the same
// spool file: rvhost then fails with the system's message and writes nothing.
TEST_F(RvhostPrintsAtOnce, PrintsBesideAnotherProgramsDocument) {
    const std::wstring project = Save({DataFile(L"quadrants.bmp")}, L"one.rvp");
    const std::wstring theirs = scratch.File(L"theirs.ps"), out = scratch.File(L"out.ps");
    const rv::UniqueDC printer(CreateDCW(nullptr, kPrinter, nullptr, nullptr));
    ASSERT_TRUE(printer);
    const DOCINFOW document{sizeof document, L"another program's document", theirs.c_str(), nullptr, 0};
    ASSERT_GT(StartDocW(printer.Get(), &document), 0);
    const CommandRun run = Run(L"print " + Quoted(project) + L" --out " + Quoted(out) + L" --quiet");
    rvtest::TodoWine(rvtest::kSpoolFileOfEachProcess, [&] { EXPECT_EQ(0u, run.exitCode) << run.output; });
    if (run.exitCode != 0) {
        EXPECT_EQ(1u, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("the printer does not start the document")) << run.output;
        EXPECT_FALSE(Exists(out));
    }
    EXPECT_GT(EndDoc(printer.Get()), 0);
    EXPECT_EQ(0u, ReadAll(theirs).find("%!PS"));
}

// ---- Printed pixels, in stages ------------------------------------------

// What a printed page must show: in the frame of the object numbered 1, the
// picture fitted and centred.
struct PageCase {
    const char* name;
    int dpi;
    const wchar_t* options;  // for print
    bool withoutServer;      // printed from the stored snapshot, the file and the server gone
    bool viaPdf;             // rasterized from the PDF scripts/print.sh --lossless would make of it
};
void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

// The check pattern fills the frame's width at one picture pixel a device
// pixel; its height is this.
constexpr int kStripHeight = 60;
// The picture of fit_on_letter, 4:3 at 300 dpi.
constexpr int kQuadrantsWidth = 400, kQuadrantsHeight = 300;

const PageCase kPageCases[] = {
    {"check_pattern_with_the_server", 600, L"--dpi 600 --per-page 20", false, false},
    {"check_pattern_from_the_snapshot", 600, L"--dpi 600 --per-page 20", true, false},
    {"check_pattern_through_pdf", 600, L"--dpi 600 --per-page 20", false, true},
    {"fit_on_letter", 300, L"--dpi 300 --paper Letter --per-page 3", false, false},
};

class PrintedPages : public PrintTest, public ::testing::WithParamInterface<PageCase> {
protected:
    void Write(const PageCase& c);
    void Check(const PageCase& c);
};

// The frame print gives the first object with these options, asked of a
// print of any picture.
RECT FrameFor(const std::wstring& options, const std::wstring& project, const std::wstring& out,
              const std::wstring& log) {
    RECT frame{};
    const CommandRun run = hosttest::RunRvhost(L"print " + Quoted(project) + L" --out " + Quoted(out) + L" " + options, log);
    EXPECT_EQ(kExitDone, run.exitCode) << run.output;
    EXPECT_TRUE(ReadFrame(run.output, 1, &frame)) << run.output;
    return frame;
}

void PrintedPages::Write(const PageCase& c) {
    const std::string name = c.name;
    std::wstring picture;
    if (name.rfind("check_pattern", 0) == 0) {
        const std::wstring probe = Save({DataFile(L"quadrants.bmp")}, L"probe.rvp");
        const RECT frame = FrameFor(c.options, probe, scratch.File(L"probe.ps"), Log());
        picture = WritePicture(scratch.File(L"checks.bmp"), frame.right - frame.left, kStripHeight, c.dpi, Checks);
    } else {
        picture = WritePicture(scratch.File(L"quadrants.bmp"), kQuadrantsWidth, kQuadrantsHeight, c.dpi, [](int x, int y) {
            return Quadrants(x, y, kQuadrantsWidth, kQuadrantsHeight);
        });
    }
    const std::wstring project = Save({picture}, L"page.rvp");
    if (c.withoutServer) {
        ASSERT_TRUE(DeleteFileW(picture.c_str()));
        ASSERT_EQ(S_OK, server.Unregister());
    }
    const std::wstring log = PagesFile(name + ".log");
    const CommandRun run =
        hosttest::RunRvhost(L"print " + Quoted(project) + L" --out " + Quoted(PagesFile(name + ".ps")) + L" " + c.options, log);
    ASSERT_EQ(kExitDone, run.exitCode) << run.output;
    PrintedGeometry page;
    ASSERT_TRUE(ReadGeometry(run.output, &page)) << run.output;
    // What ghostscript is given: the device's resolution and whole sheet.
    std::ofstream(PagesFile(name + ".gsargs").c_str())
        << "-r" << page.dpi << " -g" << page.sheet.cx << "x" << page.sheet.cy << "\n";
    if (c.viaPdf) std::ofstream(PagesFile(name + ".viapdf").c_str()) << "\n";
}

void PrintedPages::Check(const PageCase& c) {
    const std::string name = c.name;
    if (Exists(PagesFile(kNoPrinterMark)))
        GTEST_SKIP() << "nothing was printed: " << ReadAll(PagesFile(kNoPrinterMark));
    if (Exists(PagesFile(kNoGhostscriptMark)))
        GTEST_SKIP() << "ghostscript is not installed: the printed pages were not rasterized";
    const std::string output = ReadAll(PagesFile(name + ".log"));
    PrintedGeometry geometry;
    RECT frame{};
    ASSERT_TRUE(ReadGeometry(output, &geometry) && ReadFrame(output, 1, &frame)) << "no print of " << name << ": " << output;
    const Picture page = ReadPicture(PagesFile(name + "-1.png"));
    ASSERT_EQ(UINT(geometry.sheet.cx), page.width) << name << "-1.png";
    ASSERT_EQ(UINT(geometry.sheet.cy), page.height);
    EXPECT_FALSE(Exists(PagesFile(name + "-2.png"))) << "one page only";
    // The frame on the sheet: device units start at the printable part.
    OffsetRect(&frame, geometry.offset.x, geometry.offset.y);
    const LONG width = frame.right - frame.left, height = frame.bottom - frame.top;
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    const auto rgb = [](COLORREF colour) {
        return std::uint32_t(GetRValue(colour)) << 16 | std::uint32_t(GetGValue(colour)) << 8 | GetBValue(colour);
    };

    if (name.rfind("check_pattern", 0) == 0) {
        // As wide as the frame, so the width decides, at one device pixel a
        // picture pixel; centred down the band, a half rounding to even.
        const LONG dy = (height - kStripHeight) / 2 + ((height - kStripHeight) % 2 && ((height - kStripHeight) / 2) % 2);
        const LONG top = frame.top + dy;
        for (int y = 0; y < kStripHeight; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(rgb(Checks(x, y)), page.At(UINT(frame.left + x), UINT(top + y)))
                    << "picture pixel " << x << "," << y << " at " << frame.left + x << "," << top + y;
        for (LONG x = frame.left - 1; x <= frame.right; ++x) {
            EXPECT_EQ(kWhite, page.At(UINT(x), UINT(top - 1))) << "above the picture at " << x;
            EXPECT_EQ(kWhite, page.At(UINT(x), UINT(top + kStripHeight))) << "below the picture at " << x;
        }
        for (int y = 0; y < kStripHeight; ++y) {
            EXPECT_EQ(kWhite, page.At(UINT(frame.left - 1), UINT(top + y))) << "left of the frame";
            EXPECT_EQ(kWhite, page.At(UINT(frame.right), UINT(top + y))) << "right of the frame";
        }
        return;
    }
    // The 4:3 picture in a wider band: the height decides, centred across.
    const LONG fittedWidth = (height * kQuadrantsWidth + kQuadrantsHeight / 2) / kQuadrantsHeight;
    const LONG left = frame.left + (width - fittedWidth) / 2, right = left + fittedWidth;
    struct Probe {
        LONG x, y;
        std::uint32_t colour;
        const char* where;
    } const probes[] = {
        {left + 2, frame.top + 2, 0xFF0000, "top left corner"},
        {right - 3, frame.top + 2, 0x00FF00, "top right corner"},
        {left + 2, frame.bottom - 3, 0x0000FF, "bottom left corner"},
        {right - 3, frame.bottom - 3, 0xFFFF00, "bottom right corner"},
        {left - 2, (frame.top + frame.bottom) / 2, kWhite, "band left of the picture"},
        {right + 1, (frame.top + frame.bottom) / 2, kWhite, "band right of the picture"},
        {(left + right) / 2, frame.top - 2, kWhite, "above the frame"},
        {(left + right) / 2, frame.bottom + 1, kWhite, "below the frame"},
    };
    for (const auto& probe : probes)
        EXPECT_EQ(probe.colour, page.At(UINT(probe.x), UINT(probe.y)))
            << probe.where << " at " << probe.x << "," << probe.y << std::hex << ": 0x" << page.At(UINT(probe.x), UINT(probe.y));
}

TEST_P(PrintedPages, ShowThePictureWhereTheFramePutsIt) {
    switch (CurrentStage()) {
        case Stage::Write: Write(GetParam()); break;
        case Stage::Check: Check(GetParam()); break;
        case Stage::None: GTEST_SKIP() << "runs in the stages ctest gives it (RV_PRINT_STAGE=write, then check)";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintedPages, ::testing::ValuesIn(kPageCases),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// The write stage starts from an empty folder, so that no page of an earlier
// run is checked.
class PagesFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (CurrentStage() != Stage::Write) return;
        const std::wstring folder = PagesFolder();
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileW((folder + L"\\" + found.cFileName).c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        CreateDirectoryW(folder.c_str(), nullptr);
    }
};
const auto* const g_pagesFolder = ::testing::AddGlobalTestEnvironment(new PagesFolderEnvironment);

}  // namespace
